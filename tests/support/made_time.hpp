// Dating restore points in tests: a manifest's text is given another
// "created" time (added before "files" when it has none), and its file
// the same modification time, as if it had been made then. Header only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/civil_time.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck::test {

inline void set_made_time(const std::filesystem::path& manifest_path, std::chrono::system_clock::time_point when) {
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  const std::string value = "\"" + utc_timestamp_text(ns) + "\"";
  std::string text = read_file(manifest_path);
  if (const auto at = text.find("\"created\": \""); at != std::string::npos) {
    const auto start = at + 11;
    text.replace(start, text.find('"', start + 1) + 1 - start, value);
  } else {
    const auto files = text.find("\"files\":");
    ASSERT_NE(files, std::string::npos) << text;
    text.insert(files, "\"created\": " + value + ", ");
  }
  write_file(manifest_path, text);
  std::error_code error;
  std::filesystem::last_write_time(
      manifest_path,
      std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(std::chrono::file_clock::from_sys(when)),
      error);
  ASSERT_FALSE(error) << error.message();
}

}  // namespace ck::test

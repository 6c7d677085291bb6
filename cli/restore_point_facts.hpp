// What `list` says of one restore point besides its name and time: its kind
// (a backup, a safety backup made before a restore, a backup converted from
// a legacy ZIP, or a legacy ZIP not yet converted) and its size (files and
// the bytes they hold). Reads the manifest or the ZIP's directory; any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace ck::cli {

struct RestorePointFacts {
  std::string kind;  // "backup", "safety backup", "converted ZIP", "legacy ZIP"
  std::uint64_t files = 0;
  std::uint64_t logical_bytes = 0;
};

// The facts, or why the restore point cannot be read.
[[nodiscard]] Result<RestorePointFacts> read_restore_point_facts(const std::filesystem::path& restore_point);

}  // namespace ck::cli

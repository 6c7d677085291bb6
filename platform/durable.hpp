// Publishing files so that they are never seen half-written.
//
// The one way to publish a file: write it under a temporary name in the same
// folder, flush it to disk, rename it over the final name, then flush the
// folder so that the rename itself survives a power cut. Each step returns
// the operating system's error text so callers can prefix their own message.
// Thread-safe; concurrent publishers must use distinct temporary names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace ck {

// Creates or truncates `path`, writes all bytes and flushes them to disk.
[[nodiscard]] Status write_file_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Flushes an already written file to disk.
[[nodiscard]] Status sync_file(const std::filesystem::path& path);

// Flushes an already written file's data and size, not its times (POSIX
// fdatasync; Windows FlushFileBuffers).
[[nodiscard]] Status sync_file_data(const std::filesystem::path& path);

// Renames `from` over `to` (replacing it) and flushes the folder of `to`.
[[nodiscard]] Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries (new names, removed names) to disk.
[[nodiscard]] Status sync_directory(const std::filesystem::path& folder);

// write_file_synced to `temporary`, then rename_durably to `final_path`; on
// failure the temporary file is removed. For small files written whole.
[[nodiscard]] Status publish_file(const std::filesystem::path& temporary, const std::filesystem::path& final_path,
                                  std::span<const std::uint8_t> bytes);

}  // namespace ck

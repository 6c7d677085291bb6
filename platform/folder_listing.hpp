// Folder listings with what a catalogue of files needs: each entry's kind
// with links followed, and for files their size and last-write time, taken
// with as little work per entry as the system allows.
//
// list_folders: the names of the sub-folders of a folder (links to folders
// included). list_files: the regular files (links to files included) whose
// names end in one of the given ASCII suffixes, compared byte for byte, with
// their size and last-write time. Entries that vanish or cannot be examined
// while the folder is listed are left out; only a folder that cannot be
// opened or read fails, with the system's text.
//
// POSIX: opendir/readdir; the kind comes from d_type, and fstatat on the
// folder's descriptor (following links) is asked only for links, unknown
// kinds and the files whose names match, so no full path is looked up.
// Windows: FindFirstFileExW / FindNextFileW, whose records carry the
// attributes, size and last-write time; only reparse points are examined
// again through the path they name.
//
// Times are std::filesystem::file_time_type values of the same clock as
// std::filesystem::last_write_time. Pure queries; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

struct ListedFile {
  std::filesystem::path name;  // the entry's own name, without the folder
  std::uint64_t size = 0;
  std::optional<std::filesystem::file_time_type> modified;  // nothing when the system gave none
};

[[nodiscard]] Result<std::vector<std::filesystem::path>> list_folders(const std::filesystem::path& folder);

[[nodiscard]] Result<std::vector<ListedFile>> list_files(const std::filesystem::path& folder,
                                                         std::span<const std::string_view> suffixes);

}  // namespace ck

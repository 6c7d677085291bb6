// Changing names on disk: renaming, removing and making folders, with the
// system's error text on failure (callers add their own prefix, as with
// File). Storage, conversion, restore and the settings save change names on
// disk only through these and durable publishing (platform/durable.hpp), so
// that tests can make each such call fail (platform/file_faults.hpp).
//
// Thread-safe: each call is one or a few system calls on the paths given.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace ck {

// Renames `from` to `to`, replacing a file (or an empty folder) there; no
// flush (use rename_durably for that).
[[nodiscard]] Status rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes one file or empty folder; true when something was removed, false
// when nothing was there.
[[nodiscard]] Result<bool> remove_path(const std::filesystem::path& path);

// Removes a folder with everything in it (or one file); nothing there is
// success.
[[nodiscard]] Status remove_tree(const std::filesystem::path& path);

// Makes a folder and its missing parents; one already there is success.
[[nodiscard]] Status create_folders(const std::filesystem::path& folder);

// The same without a result, for clean-up on paths that are already failing:
// a leftover is found and removed by the next run.
void remove_path_quietly(const std::filesystem::path& path);
void remove_tree_quietly(const std::filesystem::path& path);

}  // namespace ck

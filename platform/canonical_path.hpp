// The canonical form of a path: absolute, with every link resolved, as the
// operating system names the file it finally reaches; and the resolved form
// that names a folder the same way whatever spelling reached it.
//
// POSIX: std::filesystem::canonical (realpath). Windows side
// (platform/windows/): open the path with CreateFileW (no access rights,
// all share modes, FILE_FLAG_BACKUP_SEMANTICS so folders open too) and ask
// GetFinalPathNameByHandleW with FILE_NAME_NORMALIZED | VOLUME_NAME_DOS,
// keeping the result in its \\?\ long-path form (\\?\C:\..., \\?\UNC\...).
// Safe from any thread.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace ck {

// Fails when the path does not exist or cannot be opened; the message is the
// system's text.
[[nodiscard]] Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The one form of a folder's path by which it is known (discovery's game
// folders, the game id of backups): the path made absolute (from the working
// folder) and lexically normal, without a trailing separator; then the
// canonical path of its deepest existing ancestor (itself when it exists),
// with the names below that ancestor appended. `g`, `g/`, `./g`, a link to
// `g` and, on Windows, `C:\x\g` and `\\?\C:\x\g` all give one path. Never
// fails: where no ancestor resolves, the absolute normal path in the
// system's long form.
[[nodiscard]] std::filesystem::path resolved_path(const std::filesystem::path& path);

// The path made absolute from the working folder, in a form that
// std::filesystem can take apart: on Windows a \\?\ (or \\?\UNC\) path is
// given as the plain drive (or \\server) path it names, since the library
// does not read the prefix. Not normalized; a failure leaves the path as it
// is. Reads only the working folder.
[[nodiscard]] std::filesystem::path absolute_path(const std::filesystem::path& path);

// An absolute path in the form canonical_path gives, without touching the
// file system: the path itself on POSIX; on Windows with the \\?\ (or
// \\?\UNC\) prefix added where it is missing.
[[nodiscard]] std::filesystem::path long_path_form(const std::filesystem::path& absolute);

}  // namespace ck

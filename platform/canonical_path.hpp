// The canonical form of a path: absolute, with every link resolved, as the
// operating system names the file it finally reaches.
//
// POSIX: std::filesystem::canonical (realpath). Windows side
// (platform/windows/): open the path with CreateFileW (no access rights,
// all share modes, FILE_FLAG_BACKUP_SEMANTICS so folders open too) and ask
// GetFinalPathNameByHandleW with FILE_NAME_NORMALIZED | VOLUME_NAME_DOS,
// keeping the result in its \\?\ long-path form (\\?\C:\..., \\?\UNC\...).
// Fails when the path does not exist or cannot be opened; the message is the
// system's text. Safe from any thread.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace ck {

[[nodiscard]] Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

}  // namespace ck

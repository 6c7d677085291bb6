// The one judgement of whether a relative path taken from a backup (a
// manifest's file path, a legacy ZIP entry name once it is tidied) is a
// path the backup format holds, and the one place where such a path becomes
// a path below the folder it is extracted into.
//
// The judgement does not depend on the running system, because a backup
// folder written on Windows must restore on Linux and the other way round:
//  - both `/` and `\` separate components;
//  - refused: the empty path; a leading separator (a root, `\\server\share`
//    and `\\?\` forms); a first component whose first character is followed
//    by `:` (`C:\x`, the drive-relative `C:x`: joined onto a folder it would
//    replace the folder by a path on that drive); an empty component
//    (`a//b`, a trailing separator); a `.` or `..` component; a NUL character.
// Every other name is a plain name and accepted: `...`, ` `, `aux`,
// `region/x:y.dat`. Whether the running system can create such a name is a
// second question, asked when a backup is extracted (extraction_target).
//
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

[[nodiscard]] bool is_safe_relative_path(std::string_view path);

// The components of a safe path, in order; nothing when the path is unsafe.
[[nodiscard]] std::optional<std::vector<std::string_view>> safe_path_components(std::string_view path);

// The key under which two paths name the same file on every system: the
// components joined by `/`, Unicode-lowercased. Meaningful for safe paths.
[[nodiscard]] std::string path_identity_key(std::string_view path);

// `destination` joined with the components of a safe path, once every
// component is a name this system can create (platform/path_text.hpp);
// otherwise "cannot restore {}: this system cannot create a file or folder
// of that name" with the path. An unsafe path gives "unsafe file path: {}";
// callers judge their paths first and give their own message.
[[nodiscard]] Result<std::filesystem::path> extraction_target(const std::filesystem::path& destination,
                                                              std::string_view path);

}  // namespace ck

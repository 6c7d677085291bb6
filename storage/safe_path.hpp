// The one judgement of whether a relative path taken from a backup (a
// manifest's file path, a legacy ZIP entry name) stays inside the folder it
// is extracted into.
//
// The judgement does not depend on the running system, because a backup
// folder written on Windows must restore on Linux and the other way round:
//  - both `/` and `\` separate components;
//  - refused: the empty path; a leading separator (a root, `\\server\share`
//    and `\\?\` forms); a drive prefix (`C:\x`, the drive-relative `C:x`);
//    an empty component (`a//b`, a trailing separator); a `.` or `..`
//    component; a NUL character;
//  - refused because Windows would give them a meaning on extraction: a
//    component whose first character is followed by `:` anywhere in the path
//    (`a/C:x` joined onto a folder would replace it by a path on drive C), and
//    a component made only of dots and spaces (`.. `, `...`: Windows trims
//    trailing dots and spaces from names).
//  - A directory entry of a ZIP archive ends with a separator: strip that one
//    separator before asking.
// Names that are merely awkward on one system (`aux`, `ab:c`, `a.`) stay
// inside the folder and are accepted here.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ck {

[[nodiscard]] bool is_safe_relative_path(std::string_view path);

// The components of a safe path, in order; nothing when the path is unsafe.
// Join them one by one onto the destination folder.
[[nodiscard]] std::optional<std::vector<std::string_view>> safe_path_components(std::string_view path);

// The key under which two paths name the same file on every system: the
// components joined by `/`, Unicode-lowercased. Meaningful for safe paths.
[[nodiscard]] std::string path_identity_key(std::string_view path);

}  // namespace ck

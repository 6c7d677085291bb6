// Conversions between file-system paths and UTF-8 text.
//
// On POSIX a path is a byte string that may not be UTF-8; on Windows it is
// UTF-16 that may hold unpaired surrogates. Text that goes into JSON or
// names must be valid UTF-8, so callers choose between the checked form and
// the lossy one. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ck {

// The path as UTF-8, or nothing when it is not valid Unicode.
[[nodiscard]] std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

// The path as UTF-8 with every invalid part replaced by U+FFFD.
[[nodiscard]] std::string path_to_lossy_utf8(const std::filesystem::path& path);

// A path from UTF-8 text (never through the ANSI code page).
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);

// Whether this system can create a file or folder under exactly this name
// (one path component, UTF-8, no separator). POSIX: any name but "", "."
// and ".." (a NUL never reaches here). Windows also refuses the characters
// it forbids in names (< > : " | ? * and those below U+0020; a `:` would
// name a drive or a stream), a name ending in a dot or a space (Windows
// drops them, so the file would get another name), and the device names
// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with an extension, in any case),
// which open a device instead of a file.
[[nodiscard]] bool system_can_create_name(std::string_view name);

// Whether a path is longer than this system's file functions reliably take:
// on Windows 260 characters (MAX_PATH; the C++ library's folder walks and
// renames fail beyond it even in the \\?\ form), never on POSIX. Callers
// say so instead of passing on the confusing error they would get:
// too_long_path_message.
[[nodiscard]] bool path_is_too_long(const std::filesystem::path& path);

// "{} is too long for Windows (over 260 characters); move it to a shorter
// path, such as a folder nearer the drive's root".
[[nodiscard]] std::string too_long_path_message(const std::filesystem::path& path);

}  // namespace ck

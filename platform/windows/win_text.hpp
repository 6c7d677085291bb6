// Helpers shared by the Windows implementations of the platform layer:
// UTF-16 <-> UTF-8 conversion, the system's error text, and path strings
// for the wide Win32 calls. For platform/windows and the other Windows-only
// code (the dashboard's window shell and its error box); pure functions
// (the error text reads only the given code), safe from any thread.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ck::win {

// UTF-16 as UTF-8, or nothing when it holds an unpaired surrogate.
[[nodiscard]] std::optional<std::string> utf16_to_utf8(std::wstring_view text);

// UTF-16 as UTF-8 with each unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string utf16_to_lossy_utf8(std::wstring_view text);

// UTF-8 as UTF-16; ill-formed sequences become U+FFFD.
[[nodiscard]] std::wstring utf8_to_utf16(std::string_view text);

// The system's message for an error code (FormatMessageW) as UTF-8, without
// the trailing line break; "error N" when the system has no text for it.
[[nodiscard]] std::string error_text(DWORD code);

// The path for a wide Win32 call. Paths near or beyond MAX_PATH are made
// absolute and given the \\?\ prefix, which lifts the length limit.
[[nodiscard]] std::wstring api_path(const std::filesystem::path& path);

}  // namespace ck::win

// Hexadecimal text of bytes and digest-text checks. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ck {

// Two lowercase hexadecimal digits per byte, first byte first.
[[nodiscard]] std::string to_lower_hex(std::span<const std::uint8_t> bytes);

// True when `text` is exactly 64 characters of 0-9, a-f, A-F.
[[nodiscard]] bool is_sha256_text(std::string_view text);

// ASCII lowercase (digest texts are ASCII).
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

}  // namespace ck

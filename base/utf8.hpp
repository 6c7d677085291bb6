// UTF-8 text helpers: validation, lossy decoding and Unicode lowercasing.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ck {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// The offset of the first byte of the first ill-formed sequence; nothing
// when all of the bytes are well-formed UTF-8.
[[nodiscard]] std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// The number of characters in the bytes, each ill-formed sequence counting
// as one (as lossy_utf8 replaces it by one character).
[[nodiscard]] std::size_t character_count(std::string_view bytes);

// The bytes made safe to show on a terminal or in a log: well-formed
// printable characters as they are; every byte of an ill-formed sequence or
// of a control character (C0, DEL, C1) written as `\xFF` (two uppercase hex
// digits), so that no raw byte of a damaged or hostile file reaches the
// screen and an escape sequence cannot act on it.
[[nodiscard]] std::string printable_text(std::string_view bytes);

// Unicode lowercase of UTF-8 text, exactly as Python's str.lower(): the full
// mapping (one code point may become two) plus the Final_Sigma rule, by
// which a capital sigma that ends a word (a cased letter before it, none
// after it, case-ignorable code points looked through) becomes the final
// form. Ill-formed sequences are replaced by U+FFFD.
[[nodiscard]] std::string unicode_lowercase(std::string_view text);

// Encodes one code point as UTF-8 and appends it.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ck

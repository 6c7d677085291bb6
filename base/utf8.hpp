// UTF-8 text helpers: validation, lossy decoding and Unicode lowercasing.
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ck {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Unicode lowercase of UTF-8 text, exactly as Python's str.lower(): the full
// mapping (one code point may become two) plus the Final_Sigma rule, by
// which a capital sigma that ends a word (a cased letter before it, none
// after it, case-ignorable code points looked through) becomes the final
// form. Ill-formed sequences are replaced by U+FFFD.
[[nodiscard]] std::string unicode_lowercase(std::string_view text);

// Encodes one code point as UTF-8 and appends it.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ck

// Messages about a JSON document that does not parse, in Cairnkeep's words:
// "{document} is not valid JSON at line {}, column {}: {what is wrong}".
//
// The JSON library's own error text names its internals and repeats the raw
// bytes it stopped at; it is only classified here, never shown. Lines and
// columns count from 1; a column counts characters (each byte of an
// ill-formed sequence as one), as an editor shows them. Anything quoted from
// the document passes through printable_text, so no raw byte of the file
// reaches a terminal. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ck {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

// The line and column of the byte at `offset` (clamped to the text's end).
[[nodiscard]] TextPosition text_position(std::string_view text, std::size_t offset);

// `document` names what was read ("backup manifest", "settings file"). The
// rest is what nlohmann/json's parser reports: how many bytes it had read
// when it stopped (the one it stopped at included) and its error text. The message points at the byte that broke the
// syntax, or at the start of a whole token that does not belong where it stands. An ill-formed UTF-8 sequence before
// that point is reported first, at its own position, as "invalid UTF-8".
[[nodiscard]] std::string json_syntax_message(std::string_view document, std::string_view text, std::size_t bytes_read,
                                              std::string_view parser_message);

}  // namespace ck

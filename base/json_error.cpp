#include "base/json_error.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace ck {
namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// The character at `offset` as the message quotes it: 'x', or 'the end of
// the file'.
std::string quoted_character(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return "the end of the file";
  std::size_t end = offset + 1;
  while (end < text.size() && end - offset < 4 && is_continuation(text[end])) ++end;
  return fmt::format("'{}'", printable_text(text.substr(offset, end - offset)));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// What is wrong, from the parser's error text and the byte it stopped at.
std::string detail(std::string_view text, std::size_t offset, std::string_view parser_message) {
  const bool at_end = offset >= text.size();
  if (contains(parser_message, "ill-formed UTF-8")) return "invalid UTF-8";
  if (contains(parser_message, "invalid BOM")) return "damaged byte-order mark";
  if (contains(parser_message, "missing closing quote")) {
    return at_end ? "the file ends inside a string" : "a string is not closed";
  }
  if (contains(parser_message, "control character")) {
    return fmt::format("control character {} in a string must be escaped", quoted_character(text, offset));
  }
  if (contains(parser_message, "must be followed by 4 hex digits")) {
    return "\\u in a string must be followed by four hexadecimal digits";
  }
  if (contains(parser_message, "surrogate")) return "unpaired surrogate in a \\u escape";
  if (contains(parser_message, "forbidden character after backslash")) return "invalid escape sequence in a string";
  if (contains(parser_message, "number overflow")) return "number out of range";
  if (contains(parser_message, "invalid number")) return "invalid number";
  if (at_end || contains(parser_message, "unexpected end of input")) return "unexpected end of the file";
  const std::string found = quoted_character(text, offset);
  if (contains(parser_message, "invalid literal")) return fmt::format("unexpected character {}", found);
  if (contains(parser_message, "expected end of input")) {
    return fmt::format("unexpected {} after the end of the document", found);
  }
  if (contains(parser_message, "object key")) return fmt::format("expected a field name in quotes, found {}", found);
  if (contains(parser_message, "object separator"))
    return fmt::format("expected ':' after a field name, found {}", found);
  if (contains(parser_message, "expected '}'")) return fmt::format("expected ',' or '}}', found {}", found);
  if (contains(parser_message, "expected ']'")) return fmt::format("expected ',' or ']', found {}", found);
  if (contains(parser_message, "while parsing value")) return fmt::format("expected a value, found {}", found);
  return fmt::format("syntax error at {}", found);
}

bool is_word_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
}

// The first byte of the complete token whose last byte is at `end`: a
// string back to its opening quote (quotes escaped by an odd number of
// backslashes do not count), a number or literal back over its characters,
// anything else the byte itself.
std::size_t token_start(std::string_view text, std::size_t end) {
  if (end >= text.size()) return end;
  if (text[end] == '"') {
    for (std::size_t i = end; i-- > 0;) {
      if (text[i] != '"') continue;
      std::size_t backslashes = 0;
      while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return i;
    }
    return end;
  }
  std::size_t start = end;
  while (start > 0 && is_word_character(text[start]) && is_word_character(text[start - 1])) --start;
  return start;
}

}  // namespace

TextPosition text_position(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return {1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
          1 + character_count(before.substr(line_start))};
}

std::string json_syntax_message(std::string_view document, std::string_view text, std::size_t bytes_read,
                                std::string_view parser_message) {
  std::size_t error_offset = std::min(bytes_read == 0 ? 0 : bytes_read - 1, text.size());
  // A complete token in the wrong place ("unexpected string literal") ends
  // at the last byte read; it is shown from its start. A token the lexer
  // could not finish is shown at the byte that stopped it.
  if (contains(parser_message, " - unexpected ")) error_offset = token_start(text, error_offset);
  std::string what;
  const auto invalid = first_invalid_utf8(text.substr(0, std::min(text.size(), error_offset + 1)));
  if (invalid) {
    error_offset = *invalid;
    what = "invalid UTF-8";
  } else {
    what = detail(text, error_offset, parser_message);
  }
  const TextPosition position = text_position(text, error_offset);
  return fmt::format("{} is not valid JSON at line {}, column {}: {}", document, position.line, position.column, what);
}

}  // namespace ck

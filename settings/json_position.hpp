// Where things are in a JSON text, for messages that point the user at the
// line to fix: the line and column of a byte offset, and the offsets of the
// top-level members of a document that has already parsed.
//
// Pure functions of the text; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ck {

struct TextPosition {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in bytes
};

// The position of byte `offset` (0-based); an offset past the end is the
// position just after the last byte.
[[nodiscard]] TextPosition text_position(std::string_view text, std::size_t offset);

// One member of the top-level object or array: a key (decoded) and the
// offset of its opening quote, or an array item (empty key) and the offset
// of its first byte. In text order.
struct TopLevelMember {
  std::string key;
  std::size_t offset = 0;
};

// The members of a syntactically valid JSON document whose top-level value
// is an object or an array; nothing for any other text.
[[nodiscard]] std::vector<TopLevelMember> top_level_members(std::string_view json);

}  // namespace ck

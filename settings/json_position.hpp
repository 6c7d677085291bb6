// Where things are in a JSON text, for messages that point the user at the
// line to fix: the offsets of the top-level members of a document that has
// already parsed (base/json_error.hpp turns an offset into a line and column).
//
// Pure functions of the text; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_error.hpp"  // TextPosition, text_position

namespace ck {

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

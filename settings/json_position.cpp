/*
 * Finds where top-level members start in one left-to-right scan that tracks bracket depth and
 * builds no document. Strings are stepped over whole, so brackets and commas inside them never
 * count. The scan checks no syntax and relies on text that has already parsed.
 */
#include "settings/json_position.hpp"

#include <nlohmann/json.hpp>

namespace ck {
namespace {

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// The offset just after the string that opens at `at` (a '"').
std::size_t string_end(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    // Skipping the character after a backslash keeps an escaped quote from ending the string.
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

std::string decoded_key(std::string_view token) {
  const auto value = nlohmann::json::parse(token, nullptr, /*allow_exceptions=*/false);
  return value.is_string() ? value.get<std::string>() : std::string(token);
}

}  // namespace

std::vector<TopLevelMember> top_level_members(std::string_view json) {
  std::vector<TopLevelMember> members;
  std::size_t at = skip_space(json, 0);
  if (at >= json.size() || (json[at] != '{' && json[at] != '[')) return members;
  const bool object = json[at] == '{';
  int depth = 0;
  // Depth 1 is inside the top-level value; a member starts after its opening
  // bracket or after a comma at that depth.
  bool member_next = false;
  for (; at < json.size(); ++at) {
    const char c = json[at];
    if (is_json_space(c)) continue;
    // Excluding closing brackets makes an empty object or array yield no members. In `{"a": [1,
    // 2], "b": 3}` the keys are recorded at 1 and 14; the comma at 8 is at depth 2.
    if (depth == 1 && member_next && c != ']' && c != '}') {
      member_next = false;
      if (object) {
        const std::size_t end = string_end(json, at);
        members.push_back({decoded_key(json.substr(at, end - at)), at});
        // The loop's own increment then lands just past the key.
        at = end - 1;
        continue;
      }
      // No `continue` here: an item that opens a string or bracket must still be handled below.
      members.push_back({"", at});
    }
    if (c == '"') {
      at = string_end(json, at) - 1;
    } else if (c == '{' || c == '[') {
      if (++depth == 1) member_next = true;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      member_next = true;
    }
  }
  return members;
}

}  // namespace ck

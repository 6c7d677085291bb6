/*
 * Turns a raw entry name into UTF-8 text, then resolves such text into plain components or refuses
 * it. Decoding comes first, because splitting and judging work on the text. The joined form is
 * built from the component list, so both forms accept and refuse the same names.
 */
#include "legacy/safe_zip_path.hpp"

#include <cstdint>

#include "base/utf8.hpp"
#include "storage/safe_path.hpp"

namespace ck {
namespace {

// Code page 437, bytes 0x80-0xFF.
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x25A0, 0x00B2, 0x207F, 0x00A0,
};

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

std::string zip_name_text(std::string_view raw_name) {
  // One invalid sequence makes the complete name code page 437; the two readings are not mixed
  // within a name.
  if (is_valid_utf8(raw_name)) return std::string(raw_name);
  std::string text;
  text.reserve(raw_name.size() * 2);
  for (const char c : raw_name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // Byte 0x81 takes index 1, U+00FC, which becomes two UTF-8 bytes.
      append_utf8(text, kCodePage437High[byte - 0x80]);
    }
  }
  return text;
}

std::optional<std::vector<std::string>> safe_zip_path_components(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // Must be tested before splitting: the loop skips empty components, so `/a` would otherwise pass
  // as `a`.
  if (!name.empty() && is_separator(name.front())) return std::nullopt;
  std::vector<std::string> components;
  std::string joined;
  std::size_t start = 0;
  // The last component ends at the name's size, which sets `start` to size + 1 and ends the loop.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view component = name.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // `a/../b` gives `b`, but in `a/../../b` the second `..` finds the list empty.
      if (components.empty()) return std::nullopt;
      components.pop_back();
      continue;
    }
    components.emplace_back(component);
  }
  // `a/..` and an empty name end here, as a valid empty list rather than a refusal.
  if (components.empty()) return components;
  for (const auto& component : components) {
    if (!joined.empty()) joined.push_back('/');
    joined += component;
  }
  // Judged after tidying, so `./C:x` is seen as `C:x`.
  if (!is_safe_relative_path(joined)) return std::nullopt;
  return components;
}

std::optional<std::string> safe_zip_relative_path(std::string_view name) {
  auto components = safe_zip_path_components(name);
  if (!components) return std::nullopt;
  std::string joined;
  for (const auto& component : *components) {
    if (!joined.empty()) joined.push_back('/');
    joined += component;
  }
  return joined;
}

}  // namespace ck

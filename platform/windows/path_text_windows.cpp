
/*
 * Converts paths between Windows' UTF-16 and UTF-8, and judges whether a UTF-8 string can be
 * created as a single file or folder name.
 */
#include "platform/path_text.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

// Leaves bytes outside a-z alone, so multi-byte UTF-8 characters pass unchanged.
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and the superscript-digit forms
// Windows also reserves; the part before the first dot decides, without
// trailing spaces.
bool is_device_name(std::string_view name) {
  // With no dot, find gives npos and the whole name is the base. "nul.tar.gz" gives "nul" and is
  // reserved.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equals_ignoring_ascii_case(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view prefix = base.substr(0, 3);
  if (!equals_ignoring_ascii_case(prefix, "COM") && !equals_ignoring_ascii_case(prefix, "LPT")) return false;
  const std::string_view number = base.substr(3);
  // One digit only: "COM1" is reserved, "COM10" is not. The superscripts below take two bytes each
  // in UTF-8.
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";  // ¹ ² ³
}

}  // namespace

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  return win::utf16_to_utf8(path.native());
}

std::string path_to_lossy_utf8(const std::filesystem::path& path) {
  return win::utf16_to_lossy_utf8(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(win::utf8_to_utf16(text));
}

bool system_can_create_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Unsigned, because as a signed char the bytes of non-ASCII characters would be negative and
    // fail the control character test.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return false;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*':
        return false;
      default:
        break;
    }
  }
  // Win32 strips trailing dots and spaces, so the entry would end up under a different name.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !is_device_name(name);
}

}  // namespace ck

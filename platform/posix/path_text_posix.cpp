/*
 * Converts between native paths, which are plain bytes on POSIX, and UTF-8 text. path_to_utf8
 * refuses bytes that are not valid UTF-8, while path_to_lossy_utf8 always gives some text.
 */
#include "base/utf8.hpp"
#include "platform/path_text.hpp"

namespace ck {

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (!is_valid_utf8(native)) return std::nullopt;
  return native;
}

std::string path_to_lossy_utf8(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

bool system_can_create_name(std::string_view name) {
  return !name.empty() && name != "." && name != "..";
}

}  // namespace ck

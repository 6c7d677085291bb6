#include "platform/path_text.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  return win::utf16_to_utf8(path.native());
}

std::string path_to_lossy_utf8(const std::filesystem::path& path) { return win::utf16_to_lossy_utf8(path.native()); }

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(win::utf8_to_utf16(text)); }

}  // namespace ck

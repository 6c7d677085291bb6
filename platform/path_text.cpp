/*
 * Builds the message for an overlong path; the length itself is not checked here.
 */
#include "platform/path_text.hpp"

#include <fmt/format.h>

namespace ck {

std::string too_long_path_message(const std::filesystem::path& path) {
  return fmt::format(
      "{} is too long for Windows (over 260 characters); move it to a shorter path, such as a folder nearer the "
      "drive's root",
      path_to_lossy_utf8(path));
}

}  // namespace ck

/*
 * A configured path is final: when it is not a regular file the result is an error, not a fall
 * back to PATH, which is searched only when the path is absent or empty.
 */
#include "offsite/rclone_program.hpp"

#include <system_error>

#include "platform/child_process.hpp"
#include "platform/path_text.hpp"

namespace ck::offsite {

Result<std::filesystem::path> locate_rclone(const std::optional<std::filesystem::path>& configured) {
  if (configured && !configured->empty()) {
    std::error_code error;
    // With the error_code overload, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(*configured, error)) {
      return fail("rclone is missing: {} does not exist; install rclone there or change offsite.rclone",
                  path_to_lossy_utf8(*configured));
    }
    return *configured;
  }
  if (auto found = find_program_on_path("rclone")) return *found;
  return fail(
      "rclone is missing: it is not on PATH; install rclone (Debian: apt install rclone) or set offsite.rclone to its "
      "path");
}

}  // namespace ck::offsite

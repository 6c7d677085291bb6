/*
 * Answers whether a world is in use from the state of one lock file, whose path each function here
 * gets from session_lock_of.
 */
#include "game/session_lock.hpp"

#include <system_error>

#include "platform/path_text.hpp"

namespace ck {
namespace fs = std::filesystem;

fs::path session_lock_of(const fs::path& world_folder) {
  return world_folder / path_from_utf8(kSessionLockName);
}

WorldLockState world_use_state(const fs::path& world_folder) {
  return world_lock_state(session_lock_of(world_folder));
}

bool session_lock_is_gone(const fs::path& world_folder) {
  std::error_code error;
  // An access error gives a type other than not_found, so a lock file that cannot be examined does
  // not count as gone.
  return fs::symlink_status(session_lock_of(world_folder), error).type() == fs::file_type::not_found;
}

std::vector<std::string> files_left_out_of_backup(const fs::path& world_folder) {
  if (world_use_state(world_folder) == WorldLockState::Held) return {std::string(kSessionLockName)};
  return {};
}

}  // namespace ck

#include "game/folder_roles.hpp"

#include <functional>
#include <system_error>

#include "game/discovery.hpp"
#include "game/game_folder_worlds.hpp"
#include "game/server_properties.hpp"
#include "game/session_lock.hpp"
#include "platform/directory_reader.hpp"
#include "platform/world_lock.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Visits every folder below `root` down to the search's depth, depth first
// in listing order, without following links, until `visit` says stop.
class BoundedWalk {
 public:
  explicit BoundedWalk(const RoleSearch& search) : search_(search) {}

  // `visit` returns true to end the walk.
  bool run(const fs::path& folder, int depth, const std::function<bool(const fs::path&)>& visit) {
    if (depth >= search_.depth) return false;
    auto reader = DirectoryReader::open(folder);
    if (!reader) return false;
    while (entries_ < search_.max_entries) {
      auto entry = reader->next();
      if (!entry || !*entry) break;
      ++entries_;
      if ((*entry)->kind != EntryKind::Directory) continue;
      if (search_.skip_name && (*entry)->name == *search_.skip_name) continue;
      const fs::path child = folder / (*entry)->name;
      if (visit(child) || run(child, depth + 1, visit)) return true;
    }
    return false;
  }

 private:
  const RoleSearch& search_;
  std::size_t entries_ = 0;
};

}  // namespace

std::optional<FolderRole> folder_role(const fs::path& folder) {
  if (is_game_folder(folder)) return FolderRole::GameFolder;
  if (is_server_folder(folder)) return FolderRole::ServerFolder;
  if (holds_level_data(folder)) return FolderRole::World;
  return std::nullopt;
}

std::optional<FolderFound> find_role_below(const fs::path& folder, const RoleSearch& search) {
  std::optional<FolderFound> found;
  BoundedWalk(search).run(folder, 0, [&found](const fs::path& child) {
    if (const auto role = folder_role(child)) found = FolderFound{child, *role};
    return found.has_value();
  });
  return found;
}

std::optional<fs::path> find_held_session_lock(const fs::path& folder, const RoleSearch& search) {
  const auto held = [](const fs::path& at) { return world_use_state(at) == WorldLockState::Held; };
  if (held(folder)) return session_lock_of(folder);
  std::optional<fs::path> found;
  BoundedWalk(search).run(folder, 0, [&](const fs::path& child) {
    if (held(child)) found = session_lock_of(child);
    return found.has_value();
  });
  return found;
}

}  // namespace ck

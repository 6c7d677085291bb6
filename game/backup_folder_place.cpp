/*
 * Refuses a backup folder by looking above, at and below it for worlds, game folders and server
 * folders, in that order, and stopping at the first conflict. The checks use the resolved path,
 * while messages show the folder as the caller gave it; each refusal gets the same advice
 * appended.
 */
#include "game/backup_folder_place.hpp"

#include <fmt/format.h>

#include "game/discovery.hpp"
#include "game/folder_roles.hpp"
#include "game/game_folder_worlds.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr const char* kAdvice =
    "; choose a backup folder outside every world, game folder and server folder (backup_dir in config.json, or "
    "--backup-dir)";
constexpr const char* kStoreFolderName = ".cairnkeep-store";

std::string shown(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

std::string_view role_name(FolderRole role) {
  switch (role) {
    case FolderRole::GameFolder:
      return "game folder";
    case FolderRole::ServerFolder:
      return "server folder";
    case FolderRole::World:
      break;
  }
  return "world";
}

std::unexpected<Error> refuse(std::string message) {
  return fail(ErrorKind::Refused, message + kAdvice);
}

}  // namespace

Status check_backup_folder_place(const fs::path& backup_folder) {
  const fs::path resolved = resolved_path(backup_folder);
  const std::string folder = shown(backup_folder);
  // Starts at the parent and stops at the root, whose parent is itself: for /a/b/c it tests /a/b
  // and /a. Only a world refuses here, so a place inside a game folder but outside its worlds
  // passes this loop.
  for (fs::path above = resolved.parent_path(); above.has_relative_path(); above = above.parent_path()) {
    if (folder_role(above) == FolderRole::World) {
      return refuse(fmt::format("the backup folder {} lies inside the world {}", folder, shown(above)));
    }
  }
  if (const auto role = folder_role(resolved)) {
    return refuse(fmt::format("the backup folder {} is the {} {}", folder, role_name(*role), folder));
  }
  // Matched by its name and its parent, since the lookup above found no role for the folder
  // itself.
  if (resolved.filename() == path_from_utf8(kSavesFolderName) && is_game_folder(resolved.parent_path())) {
    return refuse(fmt::format("the backup folder {} is the saves folder of the game folder {}", folder,
                              shown(resolved.parent_path())));
  }
  RoleSearch search;
  search.skip_name = fs::path(kStoreFolderName);
  if (const auto found = find_role_below(resolved, search)) {
    return refuse(
        fmt::format("the backup folder {} holds the {} {}", folder, role_name(found->role), shown(found->folder)));
  }
  return ok();
}

}  // namespace ck

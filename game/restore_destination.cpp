/*
 * Decides whether a restore may replace or fill a folder, turning a path into a resolved folder
 * with a kind, or into an error worded for the user. Checks that only compare paths run first,
 * then the look at what is there, then locks, then the folder's role, and the first one that
 * objects ends the judgement. Each later step relies on what the earlier ones ruled out. Queries
 * use the resolved path, while messages show the path as the caller gave it.
 */
#include "game/restore_destination.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "game/folder_roles.hpp"
#include "game/game_folder_worlds.hpp"
#include "game/session_lock.hpp"
#include "platform/canonical_path.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "platform/world_lock.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr const char* kWorldHeld = "close this world in Minecraft before restoring a backup";

std::string shown(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

// On Windows the exact comparison comes first, so the conversion to lower case is needed only for
// names that differ.
bool same_name(const fs::path& a, const fs::path& b) {
  if (os_family() != OsFamily::Windows) return a == b;
  return a == b || unicode_lowercase(path_to_lossy_utf8(a)) == unicode_lowercase(path_to_lossy_utf8(b));
}

std::unexpected<Error> refuse(std::string message) {
  return fail(ErrorKind::Refused, std::move(message));
}

// The destination against one protected folder, both resolved.
Status keep_clear_of(const fs::path& destination, const fs::path& given, const fs::path& folder) {
  const fs::path guarded = resolved_path(folder);
  const std::string advice = "; name a world folder outside it";
  // Each path within the other means they are the same folder. This has to be asked first, because
  // equal paths also pass both tests below and would get the wrong message.
  if (path_is_within(destination, guarded) && path_is_within(guarded, destination)) {
    return refuse(fmt::format("{} is the backup folder {}{}", shown(given), shown(folder), advice));
  }
  if (path_is_within(guarded, destination)) {
    return refuse(fmt::format("{} holds the backup folder {}{}", shown(given), shown(folder), advice));
  }
  if (path_is_within(destination, guarded)) {
    return refuse(fmt::format("{} lies inside the backup folder {}{}", shown(given), shown(folder), advice));
  }
  return ok();
}

std::string role_text(FolderRole role) {
  switch (role) {
    case FolderRole::GameFolder:
      return "a game folder (it holds a saves folder)";
    case FolderRole::ServerFolder:
      return "a server folder (it holds server.properties)";
    case FolderRole::World:
      break;
  }
  return "another world";
}

}  // namespace

// Whole components are compared, so `/a/backup2` is not within `/a/backup` although the text
// begins alike. An `outer` without components holds everything, as the loop never gets to say no.
bool path_is_within(const fs::path& inner, const fs::path& outer) {
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
    if (out->empty()) continue;  // a trailing separator
    if (in == inner.end() || !same_name(*in, *out)) return false;
  }
  return true;
}

Result<RestoreDestination> judge_restore_destination(const fs::path& destination, const fs::path& backup_folder,
                                                     std::span<const fs::path> read_from) {
  RestoreDestination judged;
  judged.folder = resolved_path(destination);
  if (!backup_folder.empty()) CK_TRY(keep_clear_of(judged.folder, destination, backup_folder));
  for (const fs::path& source : read_from) {
    // Only one direction is refused: the destination may not be or hold a source, but it may lie
    // below one.
    if (!source.empty() && path_is_within(resolved_path(source), judged.folder)) {
      return refuse(fmt::format("{} holds {}, which this restore reads; name a folder that does not hold it",
                                shown(destination), shown(source)));
    }
  }

  std::error_code error;
  const fs::file_status status = fs::status(judged.folder, error);
  // The type is asked before the error code, since a missing path may set that code too. `kind`
  // keeps its default, Missing.
  if (status.type() == fs::file_type::not_found) return judged;
  if (error) return fail("{}: {}", shown(destination), error.message());
  if (!fs::is_directory(status)) {
    return refuse(fmt::format("{} is not a folder; name a world folder, or a new or empty folder", shown(destination)));
  }
  const bool empty = fs::is_empty(judged.folder, error);
  // On failure `is_empty` returns false, so without this check an unreadable folder would be
  // judged as one with contents.
  if (error) return fail("{}: {}", shown(destination), error.message());
  if (empty) {
    judged.kind = DestinationKind::Empty;
    return judged;
  }

  // Locks come before roles, so an open world is reported as InUse even where the folder would be
  // refused for its role as well.
  if (world_use_state(judged.folder) == WorldLockState::Held) {
    return fail(ErrorKind::InUse, kWorldHeld);
  }
  if (const auto held = find_held_session_lock(judged.folder)) {
    return fail(ErrorKind::InUse,
                "{} holds a world that a running game or server has open ({}); name the world folder itself, and "
                "close the world or stop the server first",
                shown(destination), shown(*held));
  }
  const auto role = folder_role(judged.folder);
  if (role == FolderRole::GameFolder) {
    return refuse(
        fmt::format("{} is a game folder (it holds a saves folder), not a world; name one world folder in "
                    "its saves folder instead",
                    shown(destination)));
  }
  if (role == FolderRole::ServerFolder) {
    return refuse(
        fmt::format("{} is a server folder (it holds server.properties), not a world; name one of its "
                    "world folders instead, such as {}",
                    shown(destination), shown(destination / "world")));
  }
  // From here the role is World or none, as the two other roles have returned.
  const auto below = find_role_below(judged.folder);
  // Without a role, a world found below makes this a folder of worlds; a game or server found
  // below gets the general message.
  if (!role) {
    if (below && below->role == FolderRole::World) {
      return refuse(
          fmt::format("{} is a folder of worlds (it holds {}), not a world; name one world folder in it "
                      "instead",
                      shown(destination), shown(below->folder)));
    }
    return refuse(
        fmt::format("{} is not a world folder (it holds no {}) and is not empty; name a world folder, or "
                    "a new or empty folder",
                    shown(destination), kLevelDataName));
  }
  if (below) {
    return refuse(
        fmt::format("{} holds {} ({}) besides its own world; name a world folder that holds only its "
                    "own world",
                    shown(destination), role_text(below->role), shown(below->folder)));
  }
  judged.kind = DestinationKind::World;
  return judged;
}

}  // namespace ck

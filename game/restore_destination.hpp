// The one judgement of a folder that a restore, an extraction or the
// dashboard's restore is about to replace or fill. Replacing a folder
// deletes what it held, so only these are accepted:
//   - a folder that does not exist yet (its name is free),
//   - an empty folder,
//   - one world folder: it holds `level.dat`, no game or server of its own
//     and no other world below it, and no game holds it.
// Everything else is refused before anything is written, with a message
// that names the folder and the reason:
//   - a folder that is, holds or lies inside the backup folder: "{} is the
//     backup folder {}", "{} holds the backup folder {}", "{} lies inside
//     the backup folder {}"; one that holds what the restore reads (the
//     restore point, its object store): "{} holds {}, which this restore
//     reads" (ErrorKind::Refused);
//   - a world that a running game or server holds (its `session.lock`):
//     "close this world in Minecraft before restoring a backup"; one held
//     further down: "{} holds a world that a running game or server has
//     open ({}); ..." (ErrorKind::InUse);
//   - a game folder (it holds `saves`), a server folder (it holds
//     `server.properties`), a folder of worlds (a `saves` folder) or a
//     world with another world, game or server below it, and any other
//     folder that holds something but no `level.dat` (ErrorKind::Refused);
//   - something that is not a folder (ErrorKind::Refused).
// Links are followed: the judgement is of the folder a link leads to, and
// the folder to replace is that one (RestoreDestination::folder), so a
// world moved to another disk and linked back is restored where it lives.
// Paths are compared in their resolved form (platform/canonical_path.hpp),
// names without regard to letter case on Windows.
//
// The search below a world goes two folder levels down (links not
// followed: replacing a folder removes a link, never what it leads to).
// Reads the file system; safe from any thread.
#pragma once

#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace ck {

enum class DestinationKind { Missing, Empty, World };

struct RestoreDestination {
  std::filesystem::path folder;  // resolved: where the folder (or its name) really is
  DestinationKind kind = DestinationKind::Missing;
};

// `backup_folder` may be empty (none known); `read_from` are the files and
// folders the restore reads, which the destination must not hold.
[[nodiscard]] Result<RestoreDestination> judge_restore_destination(
    const std::filesystem::path& destination, const std::filesystem::path& backup_folder,
    std::span<const std::filesystem::path> read_from = {});

// Whether `inner` is `outer` or lies below it, both in resolved form,
// component by component (without regard to letter case on Windows).
[[nodiscard]] bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace ck

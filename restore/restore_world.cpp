#include "restore/restore_world.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "game/folder_swap.hpp"
#include "game/restore_destination.hpp"
#include "game/session_lock.hpp"
#include "legacy/restore_point.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"
#include "platform/world_lock.hpp"
#include "restore/extract_into_folder.hpp"
#include "restore/restore_space.hpp"
#include "storage/manifest.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr const char* kWorldHeld = "close this world in Minecraft before restoring a backup";

bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// The world's session.lock exists and cannot be tested.
Status check_lock_testable(const fs::path& world) {
  if (something_at(session_lock_of(world)) && world_use_state(world) == WorldLockState::Unknown) {
    return fail(ErrorKind::InUse, "could not verify that Minecraft has released this world");
  }
  return ok();
}

}  // namespace

Status restore_world(const fs::path& restore_point, const fs::path& world_folder, const fs::path& backup_folder,
                     const RestoreOptions& options) {
  // The folder as the user means it: a relative path is taken from the
  // working folder and a trailing separator names the folder before it.
  std::error_code error;
  fs::path target = absolute_path(world_folder).lexically_normal();
  if (!target.has_filename() && target.has_relative_path()) target = target.parent_path();
  const fs::path name = target.filename();

  const auto held_by_the_game = [](const fs::path& world) { return world_use_state(world) == WorldLockState::Held; };
  if (held_by_the_game(target)) return fail(ErrorKind::InUse, kWorldHeld);
  if (!fs::is_regular_file(restore_point, error))
    return fail(ErrorKind::NotFound, "the selected backup file is missing");
  if (!target.has_relative_path()) return fail(ErrorKind::Refused, "world folder has no parent");
  // "." and ".." name no folder of their own.
  if (name.empty() || name == "." || name == "..") return fail(ErrorKind::Refused, "world folder has no name");

  // Only a world folder, an empty folder or a free name is ever replaced,
  // and never one that holds backups (game/restore_destination.hpp).
  const std::vector<fs::path> sources = restore_point_sources(restore_point);
  const RestoreDestination first_look = CK_TRY(judge_restore_destination(target, backup_folder, sources));
  if (first_look.kind == DestinationKind::World) CK_TRY(check_lock_testable(first_look.folder));

  FolderSwapOptions swap_options;
  swap_options.log = options.log;
  swap_options.cancel = options.cancel;
  swap_options.interrupted_message = kRestoreInterrupted;
  swap_options.rename = options.rename;
  // The game may have opened the world again during the safety backup and
  // the extraction; on Linux the renames would succeed under it and lose
  // what it writes.
  swap_options.before_swap = [&first_look, &held_by_the_game]() -> Status {
    if (held_by_the_game(first_look.folder)) return fail(ErrorKind::InUse, kWorldHeld);
    return ok();
  };
  // Puts back what a killed restore of this world left, and keeps backups
  // of the world away until the swap is over.
  auto begun = FolderSwap::begin(first_look.folder, swap_options);
  if (!begun && cancel_requested(options.cancel)) return fail(kRestoreInterrupted);
  FolderSwap swap = CK_TRY(std::move(begun));
  // The recovery may have put the world back from its aside name.
  const RestoreDestination destination = CK_TRY(judge_restore_destination(target, backup_folder, sources));
  const bool world_exists = destination.kind == DestinationKind::World;
  if (world_exists) CK_TRY(check_lock_testable(destination.folder));
  CK_TRY(check_restore_space(restore_point, destination.folder, backup_folder, world_exists));

  if (world_exists) {
    // Its log lines (waiting for another process's lock, a repaired object)
    // go where the restore reports, so the restore never waits in silence.
    SnapshotOptions snapshot_options;
    snapshot_options.log = options.log;
    snapshot_options.progress = options.progress;
    snapshot_options.origin = kOriginSafetyBackup;
    snapshot_options.stop = options.cancel;  // a stopped safety backup commits nothing
    auto saved = create_snapshot(target, backup_folder, false, true, snapshot_options);
    if (!saved && cancel_requested(options.cancel)) return fail(kRestoreInterrupted);
    if (!saved) return std::unexpected(std::move(saved).error());
    if (options.safety_backup != nullptr) *options.safety_backup = *saved;
  }

  CK_TRY(swap.complete([&](const fs::path& staging) -> Status {
    auto extracted = extract_backup(restore_point, staging, options.progress, options.cancel);
    if (extracted || cancel_requested(options.cancel)) return extracted;
    // Another process's `forget --prune` may have removed the restore point
    // (and its objects) under the extraction.
    if (!fs::is_regular_file(restore_point, error)) {
      return fail(ErrorKind::NotFound,
                  "the restore point {} was removed while it was being restored (another Cairnkeep process forgot "
                  "it); the world was left as it was",
                  path_to_lossy_utf8(restore_point));
    }
    return extracted;
  }));

  if (options.log != nullptr) {
    options.log->log(
        fmt::format("Restored {} from {}", path_to_lossy_utf8(world_folder), path_to_lossy_utf8(restore_point)));
  }
  return ok();
}

}  // namespace ck

// Restoring a world folder from one restore point.
//
// The restore refuses while the game holds the world, and refuses any
// folder that is not a world, an empty folder or a free name, or that is,
// holds or lies inside the backup folder (game/restore_destination.hpp: the
// one judgement that the command line and the dashboard share). It then
// puts back what a killed restore of this world left, keeps backups of the
// world away (in any process) until its swap is over, saves the current
// world as a dated safety backup, and puts the restore point in place by
// the folder swap (game/folder_swap.hpp): extracted into a staging folder
// beside the world, flushed to disk, swapped in by two renames so that the
// old world stays on disk until the new one has its name:
//
//   <parent>/.<name>.restore-<ns>          staging folder (extraction target)
//   <parent>/.<name>.before-restore-<ns>   the old world while the swap runs
//   <parent>/.<name>.restore-<ns>.lock     held while the restore runs
//
// Before it writes anything the restore checks that the free space holds
// the safety backup and the staged world (restore/restore_space.hpp). On
// every failure the world folder keeps (or gets back) its old content and
// the staging folder is removed; the safety backup, once written, stays. A
// world moved elsewhere and linked back is restored where it lives.
//
// The game may open the world again while the safety backup and the
// extraction run (minutes for a large world), so the world-in-use test runs
// a second time right before the swap; a world held then is refused as at
// the start. A cancel request is honoured up to that second test (after the
// safety backup, during the extraction, before the swap); from there on the
// swap runs to its end, so the world is never left half swapped. A restore
// point that another process removes while it is read fails the restore
// with "the restore point {} was removed while it was being restored ...".
//
// Runs on one worker thread at a time per world.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "base/cancel.hpp"
#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"

namespace ck {

inline constexpr const char* kRestoreInterrupted = "the restore was interrupted; the world was left as it was";

struct RestoreOptions {
  // Receives "Restored {} from {}" when the restore succeeds, and the safety
  // backup's lines ("Waiting for another Cairnkeep process to finish with the
  // backup folder {}", repaired objects) while it runs.
  LogSink* log = nullptr;
  // Hears the safety backup's progress (stage "backup", bytes read of the
  // world) and then the extraction's (bytes rebuilt of the restore point).
  Progress* progress = nullptr;
  // Receives the safety backup's path once it is written (it stays empty
  // when the world folder did not exist, so there was nothing to save).
  std::filesystem::path* safety_backup = nullptr;
  // Set from another thread to stop the restore; it then fails with
  // kRestoreInterrupted and leaves the world as it was.
  const CancelFlag* cancel = nullptr;
  // Renames one folder; std::filesystem::rename when empty. Tests put a
  // failing rename here to exercise the roll-back.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)>
      rename;
};

// Replaces `world_folder` with the content of `restore_point` (a ".ckp"
// manifest or a legacy ZIP backup); the safety backup goes into
// `backup_folder`. Messages (ErrorKind in brackets):
//   "close this world in Minecraft before restoring a backup" [InUse]
//   "the selected backup file is missing" [NotFound]
//   the destination judgement's refusals [Refused, InUse]
//   "could not verify that Minecraft has released this world"
//   kRestoreInterrupted
//   "world folder has no parent" / "world folder has no name"
//   "not enough free space to restore this world: {} needed, {} free on {}"
//   "the restore point {} was removed while it was being restored ..." [NotFound]
//   "could not rename {} to {}: {}"
//   the safety backup's, the extraction's or the file system's own message.
[[nodiscard]] Status restore_world(const std::filesystem::path& restore_point,
                                   const std::filesystem::path& world_folder,
                                   const std::filesystem::path& backup_folder, const RestoreOptions& options = {});

}  // namespace ck

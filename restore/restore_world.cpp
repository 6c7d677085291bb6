#include "restore/restore_world.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "game/restore_recovery.hpp"
#include "game/restore_work_folders.hpp"
#include "game/session_lock.hpp"
#include "legacy/restore_point.hpp"
#include "platform/canonical_path.hpp"
#include "platform/durable.hpp"
#include "platform/file_lock.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/world_lock.hpp"
#include "restore/restore_space.hpp"
#include "storage/manifest.hpp"
#include "storage/snapshot.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr const char* kWorldHeld = "close this world in Minecraft before restoring a backup";

// Nanoseconds since the Unix epoch. The count is printed in decimal; the
// system clock's 64-bit nanosecond count prints exactly as a 128-bit count of
// the same time would.
Result<std::uint64_t> unix_time_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanoseconds < 0) return fail("system clock is set before 1970");
  return static_cast<std::uint64_t>(nanoseconds);
}

// Flushes every file and folder of the extracted world, so that the swap
// never publishes a world whose content is still only in memory.
Status sync_tree(const fs::path& root) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    const auto status = it->symlink_status(type_error);
    if (type_error) return fail("flush restored world: {}", type_error.message());
    Status synced = ok();
    if (fs::is_regular_file(status)) {
      synced = sync_file(it->path());
    } else if (fs::is_directory(status)) {
      synced = sync_directory(it->path());
    }
    if (!synced) return fail("flush restored world {}: {}", path_to_lossy_utf8(it->path()), synced.error().message);
  }
  if (error) return fail("flush restored world: {}", error.message());
  if (auto synced = sync_directory(root); !synced) {
    return fail("flush restored world {}: {}", path_to_lossy_utf8(root), synced.error().message);
  }
  return ok();
}

// Holds a restore's lock file for as long as the restore runs, so that a
// recovery (game/restore_recovery.hpp) leaves its folders alone, and
// removes the file once the restore is over.
class RunningRestore {
 public:
  static Result<RunningRestore> announce(fs::path lock_file) {
    auto lock = FileLock::try_acquire(lock_file);
    if (!lock) return fail("lock restore {}: {}", path_to_lossy_utf8(lock_file), lock.error().message);
    if (!*lock) return fail("another restore of this world is running");
    return RunningRestore(std::move(lock_file), std::move(**lock));
  }
  RunningRestore(RunningRestore&&) noexcept = default;
  RunningRestore& operator=(RunningRestore&&) = delete;
  ~RunningRestore() {
    if (!lock_.is_held()) return;
    remove_path_quietly(lock_file_);
    lock_.release();
  }

 private:
  RunningRestore(fs::path lock_file, FileLock lock) : lock_file_(std::move(lock_file)), lock_(std::move(lock)) {}
  fs::path lock_file_;
  FileLock lock_;
};

}  // namespace

Status restore_world(const fs::path& restore_point, const fs::path& world_folder, const fs::path& backup_folder,
                     const RestoreOptions& options) {
  // Sets `error` when the rename fails and returns the text to show.
  const auto rename = [&options](const fs::path& from, const fs::path& to, std::error_code& error) {
    error.clear();
    if (options.rename) {
      options.rename(from, to, error);
    } else if (auto renamed = rename_path(from, to); !renamed) {
      // The platform's text is what the message shows; the code only says "failed".
      error = std::make_error_code(std::errc::io_error);
      return renamed.error().message;
    }
    return error ? error.message() : std::string();
  };

  // The folder as the user means it: a relative path is taken from the
  // working folder and a trailing separator names the folder before it.
  // Whether it has a parent and a name is reported after the safety backup.
  std::error_code error;
  fs::path target = absolute_path(world_folder);
  if (!target.has_filename() && target.has_relative_path()) target = target.parent_path();
  const fs::path parent = target.parent_path();
  const fs::path name = target.filename();
  const bool has_parent = target.has_relative_path();
  // "." and ".." name no folder of their own.
  const bool has_name = !name.empty() && name != "." && name != "..";

  const fs::path session_lock = session_lock_of(target);
  const auto held_by_the_game = [&session_lock] { return world_lock_state(session_lock) == WorldLockState::Held; };
  if (held_by_the_game()) return fail(kWorldHeld);

  if (!fs::is_regular_file(restore_point, error)) return fail("the selected backup file is missing");

  // A restore of this world that was killed may have left the world under
  // its aside name: it is put back before anything looks at the world.
  if (has_parent && has_name) (void)recover_interrupted_restores(parent, options.log, name);

  const bool world_exists = fs::exists(target, error);
  if (world_exists) {
    std::error_code lock_error;
    if (fs::exists(session_lock, lock_error) && world_lock_state(session_lock) == WorldLockState::Unknown) {
      return fail("could not verify that Minecraft has released this world");
    }
  }
  if (has_parent && has_name) CK_TRY(check_restore_space(restore_point, target, backup_folder, world_exists));
  if (world_exists) {
    // A path without a usable name is refused below; backing up whatever
    // folder it resolves to would only fill the backup folder.
    // Its log lines (waiting for another process's lock, a repaired object)
    // go where the restore reports, so the restore never waits in silence.
    if (has_parent && has_name) {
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
  }

  if (!has_parent) return fail("world folder has no parent");
  if (!has_name) return fail("world folder has no name");

  if (cancel_requested(options.cancel)) return fail(kRestoreInterrupted);
  const std::uint64_t now = CK_TRY(unix_time_nanoseconds());

  if (auto made = create_folders(parent); !made) {
    return fail("create {}: {}", path_to_lossy_utf8(parent), made.error().message);
  }
  const RunningRestore running = CK_TRY(RunningRestore::announce(restore_lock_file(parent, name, now)));
  const fs::path staging = restore_staging_folder(parent, name, now);
  if (auto made = create_folders(staging); !made) {
    remove_tree_quietly(staging);
    return fail("create {}: {}", path_to_lossy_utf8(staging), made.error().message);
  }
  // Every way out before the swap: the staging folder goes, the world stays.
  // A staging folder that cannot be removed now is removed by the next
  // restore of this world or the next start of the monitor.
  const auto abandon = [&staging](std::string message) {
    remove_tree_quietly(staging);
    return fail(std::move(message));
  };

  if (auto extracted = extract_backup(restore_point, staging, options.progress, options.cancel); !extracted) {
    if (cancel_requested(options.cancel)) return abandon(kRestoreInterrupted);
    return abandon(std::move(extracted).error().message);
  }
  if (auto synced = sync_tree(staging); !synced) return abandon(std::move(synced).error().message);

  // The last point at which the restore may stop: past here the swap runs
  // to its end. The game may have opened the world again meanwhile; on
  // Linux the renames below would succeed under it and lose what it writes.
  if (cancel_requested(options.cancel)) return abandon(kRestoreInterrupted);
  if (held_by_the_game()) return abandon(kWorldHeld);

  const fs::path aside = restore_aside_folder(parent, name, now);
  bool moved_aside = false;
  const auto rename_failure = [](const fs::path& from, const fs::path& to, const std::string& cause) {
    return fmt::format("could not rename {} to {}: {}", path_to_lossy_utf8(from), path_to_lossy_utf8(to), cause);
  };
  if (world_exists) {
    const std::string cause = rename(target, aside, error);
    // The world keeps its name and content; only the staging folder goes.
    if (error) return abandon(rename_failure(target, aside, cause));
    moved_aside = true;
  }
  if (const std::string cause = rename(staging, target, error); error) {
    const std::string message = rename_failure(staging, target, cause);
    if (moved_aside) {
      // Should this fail too, the world waits under its aside name, and the
      // next restore or monitor start puts it back.
      std::error_code back_error;
      (void)rename(aside, target, back_error);
    }
    remove_tree_quietly(staging);
    return fail(message);
  }
  // The swap has happened; a folder flush that fails cannot undo it.
  (void)sync_directory(parent);

  if (moved_aside) {
    if (auto removed = remove_tree(aside); !removed) {
      return fail("the world was restored, but its old copy {} could not be removed: {}", path_to_lossy_utf8(aside),
                  removed.error().message);
    }
  }

  if (options.log != nullptr) {
    options.log->log(
        fmt::format("Restored {} from {}", path_to_lossy_utf8(world_folder), path_to_lossy_utf8(restore_point)));
  }
  return ok();
}

}  // namespace ck

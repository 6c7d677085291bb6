#include "storage/backup_lock.hpp"

#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/store_layout.hpp"

namespace ck {

Result<BackupLock> BackupLock::acquire(const std::filesystem::path& backup_folder, LogSink* log) {
  if (auto made = create_folders(backup_folder); !made) {
    return fail("create backup folder {}: {}", path_to_lossy_utf8(backup_folder), made.error().message);
  }

  const std::filesystem::path lock_file = backup_lock_path(backup_folder);
  auto attempt = FileLock::try_acquire(lock_file);
  if (!attempt) return fail("lock backup folder: {}", attempt.error().message);
  if (*attempt) return BackupLock(backup_folder, std::move(**attempt));

  if (log != nullptr) {
    log->log(fmt::format("Waiting for another Cairnkeep process to finish with the backup folder {}",
                         path_to_lossy_utf8(backup_folder)));
  }
  auto held = FileLock::acquire(lock_file);
  if (!held) return fail("lock backup folder: {}", held.error().message);
  return BackupLock(backup_folder, std::move(*held));
}

}  // namespace ck

#include "offsite/sync_lock.hpp"

#include <chrono>
#include <thread>

#include "offsite/offsite_layout.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"

namespace ck::offsite {

Result<SyncLock> SyncLock::take(const std::filesystem::path& backup_folder) {
  const std::filesystem::path file = sync_lock_file(backup_folder);
  if (auto made = create_folders(file.parent_path()); !made) {
    return fail("cannot create {}: {}", path_to_lossy_utf8(file.parent_path()), made.error().message);
  }
  auto lock = FileLock::try_acquire(file);
  if (!lock) return fail("lock {}: {}", path_to_lossy_utf8(file), lock.error().message);
  if (!*lock) return fail("another off-site sync of {} is running", path_to_lossy_utf8(backup_folder));
  return SyncLock(std::move(**lock));
}

Result<SyncLock> SyncLock::wait_for(const std::filesystem::path& backup_folder, const StopFlag* stop) {
  while (true) {
    auto lock = take(backup_folder);
    if (lock || !lock.error().message.starts_with("another off-site sync")) return lock;
    CK_TRY(check_stop(stop));
    if (stop != nullptr) {
      stop->wait_for(std::chrono::milliseconds(100));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

}  // namespace ck::offsite

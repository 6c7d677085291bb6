/*
 * Lists the target before the lock is asked for, then loads the record and merges the listing into
 * it. The merged record is saved only while the lock is held; otherwise the caller still gets it,
 * but the file on disk stays as it was.
 */
#include "offsite/listing.hpp"

#include <chrono>

#include "offsite/sync_lock.hpp"

namespace ck::offsite {

Result<FreshListing> list_and_remember(const std::filesystem::path& backup_folder, OffsiteTarget& target,
                                       const StopFlag* stop) {
  FreshListing fresh;
  CK_TRY(target.check_apart_from(backup_folder));
  fresh.files = CK_TRY(target.list(stop));
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto lock = SyncLock::take(backup_folder);
  fresh.state = load_offsite_state(backup_folder, target.name());
  const bool trusted = fresh.state.trusted;
  record_listing(fresh.state, fresh.files, now);
  if (lock) {
    // What is there now is known; whether the last sync ended cleanly is not changed.
    fresh.state.trusted = trusted;
    (void)save_offsite_state(backup_folder, fresh.state);
  }
  return fresh;
}

}  // namespace ck::offsite

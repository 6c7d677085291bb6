// Sync: brings the off-site copy up to date with the backup folder.
//
// One sync, under the backup folder's sync lock (one at a time; a second
// fails at once with "another off-site sync of {} is running"):
//  1. What the target holds comes from the record of the last sync
//     (offsite_state.hpp); it is listed again when the record cannot be
//     trusted: none yet, another target, a sync that did not end cleanly,
//     older than a day, or when asked.
//  2. The backup folder is walked once (storage/backup_tree.hpp). A manifest
//     whose bytes the target already holds is done; the others are read,
//     and every object they use that the target lacks (or holds with
//     another size: a cut upload) is sent in one batch while it is checked
//     locally (verify_object); one that fails its check is removed from the
//     target again. An object sent once is never sent again.
//  3. A manifest goes only once every object it uses is on the target, and
//     takes its name there only when complete (OffsiteTarget::send_whole),
//     so no off-site manifest ever lacks an object. A manifest that the
//     target holds with other bytes (an "overwrite" backup replaced it) is
//     first renamed there to "<name> (replaced DD-MM-YYYY HHMM).ckp", which
//     stays restorable until its deletion.
//  4. Late deletion: a manifest that this backup folder held and no longer
//     holds (forgotten, replaced, or deleted by anyone) is removed from the
//     target `delete_after_days` after the first sync that missed it; then
//     every object of the target that no manifest (local or off-site) uses
//     any more, once every one of those manifests could be read. Nothing is
//     deleted while the walk of the backup folder was incomplete.
//  5. Leftovers of earlier cut transfers (".partial" files, the incoming
//     folder) are removed, and the record is saved.
// A local object that fails its check holds back the manifests that use it
// and is reported; the rest goes ahead. A failed transfer keeps what was
// done and is reported as the sync's problem (the sync worker retries).
//
// Runs on the calling thread (the sync worker, or the command line), with
// helper threads for the local checks. Safe to run beside backups: readers
// of the backup folder take no lock, and an object that vanishes (pruned
// with its forgotten manifest) only holds that manifest back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "offsite/target.hpp"
#include "storage/task_pool.hpp"

namespace ck::offsite {

inline constexpr std::uint32_t kDefaultDeleteAfterDays = 7;
// The age after which the record of what the target holds is listed again.
inline constexpr std::int64_t kListingTrustSeconds = 24 * 60 * 60;

struct SyncOptions {
  std::uint32_t delete_after_days = kDefaultDeleteAfterDays;
  bool dry_run = false;          // plan and report; change nothing
  bool refresh_listing = false;  // list the target even when the record is trusted
  // Unix seconds now; the system clock when empty.
  std::function<std::int64_t()> clock;
  Progress* progress = nullptr;
  const StopFlag* stop = nullptr;
  LogSink* log = nullptr;  // a line for each thing held back or deleted
  // Background: the checks of local objects run at background priority, out
  // of the way of a game (the dashboard's worker); the command line runs
  // them at normal priority.
  WorkerPriority priority = WorkerPriority::Normal;
};

struct SyncReport {
  std::size_t objects_sent = 0;
  std::uint64_t bytes_sent = 0;  // objects and manifests
  std::size_t manifests_sent = 0;
  std::size_t manifests_replaced = 0;  // renamed aside before their new version went
  std::size_t manifests_removed = 0;
  std::size_t objects_removed = 0;
  std::size_t manifests_waiting = 0;  // not sent this time (their objects or a transfer failed)
  std::size_t manifests_kept = 0;     // off-site only, within their grace period or not ours
  bool listed = false;                // the target was listed this time
  std::chrono::duration<double> elapsed{};
  // Why something was not done; the rest was. Nothing when all is sent.
  std::optional<Error> problem;
};

// Fails before doing anything when the lock is taken, the state folder
// cannot be made or the target cannot be listed; every later failure is
// the report's problem.
[[nodiscard]] Result<SyncReport> sync_offsite(const std::filesystem::path& backup_folder, OffsiteTarget& target,
                                              const SyncOptions& options = {});

}  // namespace ck::offsite

// Download: brings off-site restore points back into the backup folder,
// for a restore from the off-site copy and for `pull` (a lost backup
// folder, a new computer).
//
// For each manifest: it is fetched and read (manifest validation, so a
// damaged one is refused before anything of it is kept), then the objects
// it uses that the local store lacks are fetched, each checked
// (verify_object: its length and SHA-256 are those the manifest names).
// Only then, under the backup-folder lock (so that no prune removes an
// object before its manifest is there), are the objects renamed into the
// store and flushed, and last the manifest into its place, keeping its
// off-site time. A manifest whose objects could not all be fetched and
// checked is not kept (its checked objects are, for a later try). A
// manifest of the same name that the backup folder already holds is left
// as it is: with the same bytes it counts as present, with other bytes the
// off-site one is refused ("a different restore point {} is already in the
// backup folder").
//
// Files arrive in a staging folder (staging.hpp) and leave it by rename.
// Runs on the calling thread, with helper threads for the checks; takes no
// sync lock, so it may run while a sync uploads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "offsite/target.hpp"

namespace ck::offsite {

struct DownloadOptions {
  Progress* progress = nullptr;
  const StopFlag* stop = nullptr;
  LogSink* log = nullptr;  // also hears the wait for the backup-folder lock
};

struct DownloadReport {
  std::vector<std::filesystem::path> manifests;  // made local now, in the order asked
  std::size_t manifests_present = 0;             // already local with the same bytes
  std::size_t objects = 0;                       // objects fetched, checked and kept
  std::uint64_t bytes = 0;                       // their size
  std::vector<Error> problems;                   // one for each manifest not made local
};

// The manifests (relative paths on the target) made local.
[[nodiscard]] DownloadReport download_manifests(const std::filesystem::path& backup_folder, OffsiteTarget& target,
                                                const std::vector<std::string>& manifests,
                                                const DownloadOptions& options = {});

// One restore point; its local path, or why it could not be made local.
[[nodiscard]] Result<std::filesystem::path> download_restore_point(const std::filesystem::path& backup_folder,
                                                                   OffsiteTarget& target, const std::string& manifest,
                                                                   const DownloadOptions& options = {});

// Every manifest of the target (listed now) that the backup folder lacks.
[[nodiscard]] Result<DownloadReport> pull_all(const std::filesystem::path& backup_folder, OffsiteTarget& target,
                                              const DownloadOptions& options = {});

}  // namespace ck::offsite

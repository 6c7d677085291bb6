/*
 * Runs one pass over the legacy backups found by a single scan, converting them one after another.
 * A failure is logged and counted and the pass moves on to the next ZIP, while a stop ends it.
 */
#include "legacy/legacy_convert.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.hpp"
#include "legacy/legacy_backup_walk.hpp"
#include "legacy/zip_conversion.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"

namespace ck {

std::size_t convert_legacy_backups(const std::filesystem::path& backup_folder, LogSink& log,
                                   const ConvertedCallback& on_converted, const StopFlag* stop,
                                   LegacyConversionReport* report) {
  LegacyConversionReport counts;
  const LegacyBackupScan scan = scan_legacy_backups(backup_folder);
  counts.left_alone = scan.left_alone.size();
  if (const auto note = left_alone_note(scan.left_alone)) log.log(*note);
  const auto failed = [&](const std::filesystem::path& zip_path, const std::string& message) {
    ++counts.failed;
    log.log(fmt::format("ERROR: could not safely convert legacy backup {}: {}", path_to_lossy_utf8(zip_path), message));
  };
  for (const auto& zip_path : scan.backups) {
    if (stop_requested(stop)) break;
    // Taken anew for each ZIP, so other work on the backup folder can get in between two
    // conversions.
    auto lock = BackupLock::acquire(backup_folder, &log, stop);
    // A stop during the wait for the lock must not be logged as a failed conversion.
    if (stop_requested(stop)) break;
    if (!lock) {
      failed(zip_path, lock.error().message);
      continue;
    }
    // Another process may have converted it between the walk and the lock.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(zip_path, error))) continue;
    const auto result = convert_legacy_backup(zip_path, backup_folder, stop);
    // A conversion cut short by a stop is no failure either, but one that finished is still
    // counted and reported.
    if (!result && stop_requested(stop)) break;
    if (result) {
      ++counts.converted;
      if (on_converted) on_converted(zip_path, *result);
    } else {
      failed(zip_path, result.error().message);
    }
  }
  // Also reached after a stop, with the counts up to then.
  if (report != nullptr) *report = counts;
  return counts.converted;
}

}  // namespace ck

// Conversion of legacy ZIP backups into verified snapshots of the shared
// store. A ZIP is deleted only after its replacement manifest was verified
// against it and is on disk. Holds the backup-folder lock for each conversion.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "base/log_sink.hpp"
#include "base/stop_flag.hpp"

namespace ck {

// Converts every legacy backup under the backup folder
// (legacy/legacy_backup_walk.hpp); returns how many were converted.
// Failures are logged ("ERROR: could not safely convert legacy backup {}:
// {}") and keep their ZIP. Every other ZIP file is left as it is, and said
// so in one line (left_alone_note). A stop ends the pass quietly: the ZIP
// being converted stays and nothing partial is committed.
// `converted`, when given, hears of each ZIP converted (and deleted) with the
// restore point that replaces it; `report`, when given, receives the counts.
using ConvertedCallback =
    std::function<void(const std::filesystem::path& zip, const std::filesystem::path& restore_point)>;
struct LegacyConversionReport {
  std::size_t converted = 0;
  std::size_t failed = 0;      // kept, with an ERROR line
  std::size_t left_alone = 0;  // ZIP files that are no legacy backup
};
[[nodiscard]] std::size_t convert_legacy_backups(const std::filesystem::path& backup_folder, LogSink& log,
                                                 const ConvertedCallback& converted = {},
                                                 const StopFlag* stop = nullptr,
                                                 LegacyConversionReport* report = nullptr);

}  // namespace ck

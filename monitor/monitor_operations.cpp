#include "monitor/monitor_operations.hpp"

#include "legacy/legacy_convert.hpp"
#include "platform/thread_priority.hpp"
#include "storage/consolidate.hpp"
#include "storage/snapshot.hpp"

namespace ck {

MonitorOperations default_monitor_operations(std::shared_ptr<const StopFlag> stop) {
  MonitorOperations operations;
  operations.create_snapshot = [stop](const std::filesystem::path& world_folder,
                                      const std::filesystem::path& backup_folder, BackupMode style, LogSink& log) {
    // The monitor's thread does nothing but watch and back up, so it stays
    // at background priority from its first backup on, as do the workers.
    (void)enter_background_priority();
    SnapshotOptions options;
    options.log = &log;
    options.worker_priority = WorkerPriority::Background;
    options.stop = stop.get();
    return create_snapshot(world_folder, backup_folder, style == BackupMode::Overwrite, false, options);
  };
  operations.convert_legacy = [stop](const std::filesystem::path& backup_folder, LogSink& log) {
    return convert_legacy_backups(backup_folder, log, {}, stop.get());
  };
  operations.consolidate = [stop](const std::filesystem::path& backup_folder, LogSink& log) {
    return consolidate_stores(backup_folder, log, stop.get());
  };
  return operations;
}

}  // namespace ck

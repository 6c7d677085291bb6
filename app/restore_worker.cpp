/*
 * Starts a worker that first waits for a running monitor to end, if it was given one, and then
 * calls the restore function with a log of its own.
 */
#include "app/restore_worker.hpp"

#include <utility>

#include "monitor/monitor_log.hpp"

namespace ck::app {

Worker<Status> start_restore_worker(std::optional<MonitorHandle> monitor, ui::RestoreRequest request,
                                    std::filesystem::path backup_folder, std::filesystem::path log_file,
                                    RestoreFunction restore) {
  return Worker<Status>::start([monitor = std::move(monitor), request = std::move(request),
                                backup_folder = std::move(backup_folder), log_file = std::move(log_file),
                                restore = std::move(restore)]() mutable -> Status {
    if (monitor) {
      // The monitor's own outcome does not matter here, only that it ended.
      static_cast<void>(monitor->worker.wait());
      // Lets go of the monitor's control and worker before the restore begins.
      monitor.reset();
    }
    MonitorLog log(log_file);
    RestoreOptions options;
    // Only a pointer is passed, so log has to stay alive until restore returns.
    options.log = &log;
    return restore(request.restore_point, request.world, backup_folder, options);
  });
}

}  // namespace ck::app

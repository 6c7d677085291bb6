#include "app/monitor_worker.hpp"

#include <utility>

#include "monitor/monitor_log.hpp"
#include "monitor/monitor_operations.hpp"

namespace ck::app {

MonitorHandle start_monitor_worker(MonitorWorkerSettings settings) {
  auto stop = std::make_shared<StopFlag>();
  MonitorSettings monitor;
  monitor.game_folders = std::move(settings.game_folders);
  monitor.backup_folder = std::move(settings.backup_folder);
  monitor.style = std::move(settings.style);
  monitor.stop = stop;
  monitor.origin = MonitorOrigin::Dashboard;
  monitor.operations = default_monitor_operations(stop);  // STOP and closing the window end a running backup
  if (settings.after_backup) {
    monitor.operations.create_snapshot =
        [backup = std::move(monitor.operations.create_snapshot), after = std::move(settings.after_backup)](
            const std::filesystem::path& world, const std::filesystem::path& folder, BackupMode style, LogSink& log) {
          auto made = backup(world, folder, style, log);
          if (made) after();
          return made;
        };
  }
  monitor.poll_interval = settings.poll_interval;
  monitor.retention = settings.retention;

  auto worker = Worker<Status>::start(
      [monitor = std::move(monitor), log_file = std::move(settings.log_file)]() mutable -> Status {
        MonitorLog log(log_file);
        return run_monitor(std::move(monitor), log);
      });
  return MonitorHandle{std::move(stop), std::move(worker)};
}

}  // namespace ck::app

/*
 * Runs run_monitor on a worker thread and returns a handle that shares the monitor's control with
 * it.
 */
#include "app/monitor_worker.hpp"

#include <utility>

#include "monitor/monitor_log.hpp"

namespace ck::app {

MonitorHandle start_monitor_worker(MonitorSettings settings, std::filesystem::path log_file) {
  if (!settings.control) settings.control = std::make_shared<MonitorControl>();
  // Copied out before the lambda takes settings, so handle and monitor hold the same control.
  std::shared_ptr<MonitorControl> control = settings.control;
  auto worker =
      Worker<Status>::start([settings = std::move(settings), log_file = std::move(log_file)]() mutable -> Status {
        MonitorLog log(log_file);
        return run_monitor(std::move(settings), log);
      });
  return MonitorHandle{std::move(control), std::move(worker)};
}

}  // namespace ck::app

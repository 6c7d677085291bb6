// The monitor worker: run_monitor on its own thread, logging to the monitor
// log as the command line's monitor does.
//
// The handle is what the user-interface thread keeps of a running monitor:
// the shared stop flag and the worker, whose one result is the monitor's
// own outcome (success once stopped, or the start-up failure exactly as the
// log has it, such as "ERROR: no Minecraft game folders found."). The style
// cell is shared too, but kept apart by the application, which drops it
// when the monitor stops.
//
// Start on the user-interface thread; a handle may then be moved to another
// thread (the restore worker waits on it).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/worker.hpp"
#include "base/result.hpp"
#include "monitor/monitor.hpp"

namespace ck::app {

struct MonitorHandle {
  std::shared_ptr<StopFlag> stop;
  Worker<Status> worker;
};

struct MonitorWorkerSettings {
  std::vector<std::filesystem::path> game_folders;
  std::filesystem::path backup_folder;
  std::shared_ptr<const SharedBackupStyle> style;
  std::filesystem::path log_file;
  std::chrono::milliseconds poll_interval{2000};
  RetentionPolicy retention;  // the settings' "retention", applied after each backup
  // Called on the monitor's thread after each backup that made a restore point.
  std::function<void()> after_backup;
};

[[nodiscard]] MonitorHandle start_monitor_worker(MonitorWorkerSettings settings);

}  // namespace ck::app

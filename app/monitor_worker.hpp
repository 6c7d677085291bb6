// The monitor worker: run_monitor on its own thread, with settings made by
// the monitor's one set-up (monitor/monitor_setup.hpp), logging to the
// monitor log as the command line's monitor does.
//
// The handle is what the user-interface thread keeps of a running monitor:
// its control (to stop it and to see what it does) and the worker, whose one
// result is the monitor's own outcome (success once stopped, or the start-up
// failure exactly as the log has it, such as "ERROR: no Minecraft game
// folders found."). The style cell is shared too, but kept apart by the
// application, which drops it when the monitor stops.
//
// Start on the user-interface thread; a handle may then be moved to another
// thread (the restore worker waits on it).
#pragma once

#include <filesystem>
#include <memory>

#include "app/worker.hpp"
#include "base/result.hpp"
#include "monitor/monitor.hpp"

namespace ck::app {

struct MonitorHandle {
  std::shared_ptr<MonitorControl> control;
  Worker<Status> worker;
};

[[nodiscard]] MonitorHandle start_monitor_worker(MonitorSettings settings, std::filesystem::path log_file);

}  // namespace ck::app

// The monitor's one set-up, from the settings and the overrides of whoever
// starts it: the dashboard (its game folders and backup folder as found at
// start-up, its current backup style) and `cairnkeep-cli monitor` (its
// options). Both start their monitor from here, so both watch the same way:
//
//   game folders         the override, else discovery over the settings'
//                        game_dirs (game/discovery.hpp);
//   backup folder        the override, else the settings' backup folder in use;
//   backup style         the override, else the settings' backup_mode, else
//                        separate; shared, so that a change applies to the
//                        next backup;
//   server backups       every server_backup_minutes (override, else the
//                        settings', else 60 minutes) over the console of the
//                        settings' `rcon` or of server.properties;
//   older game versions  sessions end after legacy_idle_seconds of quiet
//                        (override, else the settings', else 60);
//   retention            the settings' policy, after each backup;
//   storage              the real snapshot store, conversion and consolidation
//                        (monitor/monitor_operations.hpp): background
//                        priority, stopped by the run's own control.
//
// The caller may add its hooks around each backup (a progress display, work
// after each new restore point) before it runs the settings.
//
// Reads the settings' values it is given and, without a game-folder
// override, the file system; call from the thread that starts the monitor.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "monitor/monitor.hpp"
#include "settings/config.hpp"

namespace ck {

struct MonitorOverrides {
  std::optional<std::vector<std::filesystem::path>> game_folders;
  std::optional<std::filesystem::path> backup_folder;
  std::optional<BackupMode> style;
  std::optional<std::chrono::seconds> server_backup_interval;
  std::optional<std::uint64_t> legacy_idle_seconds;
  std::optional<std::chrono::milliseconds> poll_interval;
};

struct MonitorSetup {
  MonitorSettings settings;                  // for run_monitor
  std::shared_ptr<MonitorControl> control;   // settings.control
  std::shared_ptr<SharedBackupStyle> style;  // settings.style, for changes while it runs
};

// `control`: the run's control when the caller made it earlier (to hand it
// to a signal handler before any thread starts); a new one when empty.
[[nodiscard]] MonitorSetup set_up_monitor(const Config& config, const MonitorOverrides& overrides, MonitorOrigin origin,
                                          std::shared_ptr<MonitorControl> control = nullptr);

}  // namespace ck

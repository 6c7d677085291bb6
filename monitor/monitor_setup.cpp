/*
 * Merges overrides, settings and defaults into one MonitorSettings, in that order of precedence.
 * The control and the style are made first, because the settings hold the same shared objects that
 * the caller gets back: a stop or style change made through the returned setup reaches the run.
 * The storage operations are bound to that control's flag.
 */
#include "monitor/monitor_setup.hpp"

#include "game/discovery.hpp"
#include "monitor/monitor_operations.hpp"

namespace ck {

MonitorSetup set_up_monitor(const Config& config, const MonitorOverrides& overrides, MonitorOrigin origin,
                            std::shared_ptr<MonitorControl> control) {
  MonitorSetup setup;
  setup.control = control ? std::move(control) : std::make_shared<MonitorControl>();
  setup.style =
      std::make_shared<SharedBackupStyle>(overrides.style.value_or(config.backup_mode.value_or(BackupMode::Separate)));

  MonitorSettings& settings = setup.settings;
  // An override that is present but empty still counts: it means no folders, not discovery.
  settings.game_folders = overrides.game_folders ? *overrides.game_folders : discover_game_folders(config.game_dirs);
  settings.backup_folder = overrides.backup_folder ? *overrides.backup_folder : backup_folder_in_use(config);
  settings.style = setup.style;
  settings.control = setup.control;
  settings.origin = origin;
  // A stop of the run stops the backup or maintenance pass under way too.
  settings.operations = default_monitor_operations(setup.control->shared_flag());
  settings.retention = config.retention;
  // The poll interval has no counterpart taken from the config; without an override, the default
  // in MonitorSettings stands.
  if (overrides.poll_interval) settings.poll_interval = *overrides.poll_interval;
  if (overrides.server_backup_interval) {
    settings.server_backup_interval = *overrides.server_backup_interval;
  } else if (config.server_backup_minutes) {
    settings.server_backup_interval = std::chrono::minutes(*config.server_backup_minutes);
  }
  settings.legacy_idle_seconds =
      overrides.legacy_idle_seconds.value_or(config.legacy_idle_seconds.value_or(kDefaultLegacyIdleSeconds));
  settings.rcon = config.rcon;
  return setup;
}

}  // namespace ck

// monitor: the monitor loop in the foreground, for a headless machine. Game
// folders (launchers' and servers') come from discovery (with the settings' own folders) unless
// --game-dir names them; the backup style from --style, else the settings,
// else separate. Every log line is echoed to stdout as it is written to the
// monitor log. Ctrl+C or a termination request stops the loop at its next
// poll (at once when it is waiting between polls). The settings' retention
// policy is applied to a world after each of its backups, then the store is
// pruned.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "game/discovery.hpp"
#include "monitor/monitor.hpp"
#include "monitor/monitor_log.hpp"
#include "monitor/monitor_operations.hpp"
#include "platform/stop_signal.hpp"
#include "settings/config.hpp"
#include "storage/snapshot.hpp"

namespace ck::cli {
namespace {

struct MonitorOptions {
  std::vector<std::string> game_dirs;
  std::string style;
  // Fractions are allowed here (0.5: every 30 seconds); the settings key
  // holds whole minutes.
  std::optional<double> server_backup_minutes;
  std::optional<std::uint32_t> legacy_idle_seconds;
};

constexpr const char* kMonitorHelp = R"(Game folders it watches:
  - a launcher's game folder: a folder with a "saves" folder, each folder in
    it one world;
  - a server folder: a folder with "server.properties"; its worlds are
    level-name (default "world") and, where they exist, <level-name>_nether
    and <level-name>_the_end.
Sessions it recognises:
  - game version 1.16 and later, and servers: the game holds the world's
    session.lock; the session ends once it has let it go;
  - earlier versions, which take no lock: a new timestamp in session.lock
    opens a session; it ends when session.lock, level.dat and the region
    files have not changed for --legacy-idle-seconds (default 60).
A running server's worlds stay in use while it runs: with its remote console
(enable-rcon, rcon.port and rcon.password in server.properties, or "rcon" in
the settings) they are backed up every --server-backup-minutes (default 60)
with save-off, save-all flush and save-on; without it when the server stops.
Backups run at background CPU and I/O priority.)";

void run(const MonitorOptions& options, CliContext& context) {
  auto stop = std::make_shared<StopFlag>();
  // Before anything else starts a thread: the handler's signal mask must be
  // inherited by every thread of the process.
  if (auto installed = install_stop_handler([stop] { stop->request(); }); !installed) {
    report_failure(context, installed.error().message);
    return;
  }

  warn_about_settings(context);
  const Config config = load_settings();
  MonitorSettings settings;
  if (options.game_dirs.empty()) {
    settings.game_folders = discover_game_folders(config.game_dirs);
  } else {
    for (const auto& text : options.game_dirs) settings.game_folders.push_back(argument_path(text));
    if (auto given = check_game_folder_arguments(settings.game_folders); !given) {
      report_failure(context, given.error().message);
      return;
    }
  }
  BackupMode style = config.backup_mode.value_or(BackupMode::Separate);
  if (!options.style.empty()) style = options.style == "overwrite" ? BackupMode::Overwrite : BackupMode::Separate;

  settings.backup_folder = context.backup_folder();
  settings.style = std::make_shared<SharedBackupStyle>(style);
  settings.stop = stop;
  settings.origin = MonitorOrigin::CommandLine;
  settings.operations = default_monitor_operations(stop);
  if (options.server_backup_minutes) {
    settings.server_backup_interval = std::chrono::seconds(std::llround(*options.server_backup_minutes * 60));
  } else if (config.server_backup_minutes) {
    settings.server_backup_interval = std::chrono::minutes(*config.server_backup_minutes);
  }
  settings.legacy_idle_seconds =
      options.legacy_idle_seconds.value_or(config.legacy_idle_seconds.value_or(kDefaultLegacyIdleSeconds));
  settings.rcon = config.rcon;
  settings.retention = config.retention;
  // On a terminal each backup shows its progress on stderr, cleared before
  // the monitor writes its "Backup complete" line; elsewhere (a service's
  // log) only the log lines appear.
  auto progress = std::make_shared<ProgressLine>(ProgressLine::Labels{}, context.quiet);
  if (progress->get() != nullptr) {
    settings.operations.create_snapshot = [progress](const std::filesystem::path& world_folder,
                                                     const std::filesystem::path& backup_folder, BackupMode mode,
                                                     LogSink& log) {
      SnapshotOptions snapshot_options;
      snapshot_options.log = &log;
      snapshot_options.progress = progress->get();
      auto created =
          create_snapshot(world_folder, backup_folder, mode == BackupMode::Overwrite, false, snapshot_options);
      progress->clear();
      return created;
    };
  }

  const bool no_game_folder = settings.game_folders.empty();
  MonitorLog log(monitor_log_path(), stdout);
  if (auto result = run_monitor(std::move(settings), log); !result) {
    report_failure(context, result.error().message);
    if (no_game_folder) report_failure(context, no_game_folder_hint());
  }
}

}  // namespace

void register_monitor(CLI::App& app, CliContext& context) {
  auto* command =
      app.add_subcommand("monitor", "Watch the game folders and back each world up when the game lets it go");
  auto options = std::make_shared<MonitorOptions>();
  command
      ->add_option("--game-dir", options->game_dirs, "Game folder to watch instead of the discovered ones (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_option("--style", options->style, "Backup style: separate (keep every backup) or overwrite")
      ->check(CLI::IsMember({"separate", "overwrite"}));
  command
      ->add_option("--server-backup-minutes", options->server_backup_minutes,
                   "Minutes between backups of a running server over RCON, fractions allowed (default: the "
                   "settings', else 60)")
      ->check(CLI::Range(0.05, 1000000.0));
  command
      ->add_option("--legacy-idle-seconds", options->legacy_idle_seconds,
                   "Quiet seconds that end a session of a game version before 1.16 (default: the settings', else 60)")
      ->check(CLI::Range(1u, 1000000u));
  command->footer(kMonitorHelp);
  command->callback([options, &context] { run(*options, context); });
}

}  // namespace ck::cli

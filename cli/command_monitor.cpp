// monitor: the monitor loop in the foreground, for a headless machine, set
// up as the dashboard sets up its own (monitor/monitor_setup.hpp) with the
// options as overrides: --game-dir (else discovery with the settings' own
// folders), --backup-dir, --style, --server-backup-minutes and
// --legacy-idle-seconds. Every log line is echoed to stdout as it is written
// to the monitor log; on a terminal each backup shows its progress on
// stderr. Ctrl+C or a termination request stops the loop at once: a backup
// under way ends within a chunk (and is made again when the monitor next
// starts), a wait for a server's console within a fraction of a second.
//
// With an off-site target in the settings (offsite.target), the backup
// folder is synced beside the loop, as the dashboard does: after each new
// restore point and on the cadence of offsite/sync_loop.hpp, each status
// that changes written to the log ("Off-site copy: {}").
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.hpp"
#include "cli/offsite_choice.hpp"
#include "cli/progress_line.hpp"
#include "monitor/monitor.hpp"
#include "monitor/monitor_log.hpp"
#include "monitor/monitor_setup.hpp"
#include "offsite/sync.hpp"
#include "offsite/sync_loop.hpp"
#include "offsite/sync_status.hpp"
#include "platform/stop_signal.hpp"
#include "platform/terminal.hpp"
#include "settings/config.hpp"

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

// The off-site sync beside the monitor, on a thread of its own, ended (and
// its rclone with it) when this goes.
class OffsiteAlongside {
 public:
  OffsiteAlongside(const Config& config, std::filesystem::path backup_folder, LogSink& log)
      : config_(config), backup_folder_(std::move(backup_folder)), log_(log) {
    if (!config_.offsite.target) return;
    thread_ = std::thread([this] {
      const auto pass = [this] {
        auto target = open_offsite_target(config_, backup_folder_);
        Result<offsite::SyncReport> report = target ? offsite::sync_offsite(backup_folder_, **target, options())
                                                    : Result<offsite::SyncReport>(std::unexpected(target.error()));
        if (stop_.is_set()) return false;
        std::string status = offsite::sync_status_text(report, *config_.offsite.target);
        if (status != last_status_) log_.log("Off-site copy: " + status);
        last_status_ = std::move(status);
        return !report || report->problem.has_value();
      };
      offsite::run_sync_loop(pass, offsite::SyncCadence{}, wake_, stop_);
    });
  }
  ~OffsiteAlongside() {
    stop_.request();
    if (thread_.joinable()) thread_.join();
  }
  OffsiteAlongside(const OffsiteAlongside&) = delete;
  OffsiteAlongside& operator=(const OffsiteAlongside&) = delete;

  // After each new restore point.
  void wake() { wake_.store(true); }

 private:
  offsite::SyncOptions options() {
    offsite::SyncOptions options;
    options.delete_after_days = delete_after_days(config_);
    options.stop = &stop_;
    options.log = &log_;
    options.priority = WorkerPriority::Background;  // beside a game or a server, as the backups
    return options;
  }

  const Config config_;
  const std::filesystem::path backup_folder_;
  LogSink& log_;
  StopFlag stop_;
  std::atomic<bool> wake_{false};
  std::string last_status_;
  std::thread thread_;
};

void run(const MonitorOptions& options, CliContext& context) {
  auto control = std::make_shared<MonitorControl>();
  // Before anything else starts a thread: the handler's signal mask must be
  // inherited by every thread of the process.
  if (auto installed = install_stop_handler([control] { control->stop(); }); !installed) {
    report_failure(context, installed.error().message);
    return;
  }

  warn_about_settings(context);
  MonitorOverrides overrides;
  if (!options.game_dirs.empty()) {
    std::vector<std::filesystem::path> given;
    for (const auto& text : options.game_dirs) given.push_back(argument_path(text));
    if (auto checked = check_game_folder_arguments(given); !checked) {
      report_failure(context, checked.error().message);
      return;
    }
    overrides.game_folders = std::move(given);
  }
  if (!context.backup_dir_option.empty()) overrides.backup_folder = context.backup_folder();
  if (!options.style.empty()) overrides.style = *parse_backup_mode(options.style);
  if (options.server_backup_minutes) {
    overrides.server_backup_interval = std::chrono::seconds(std::llround(*options.server_backup_minutes * 60));
  }
  overrides.legacy_idle_seconds = options.legacy_idle_seconds;
  const Config config = load_settings();
  MonitorSetup setup = set_up_monitor(config, overrides, MonitorOrigin::CommandLine, control);

  // On a terminal each backup shows its progress on stderr, cleared before
  // the monitor writes its "Backup complete" line; elsewhere (a service's
  // log) only the log lines appear.
  auto progress = std::make_shared<ProgressLine>(ProgressLine::Labels{}, context.quiet);
  if (progress->get() != nullptr) {
    setup.settings.hooks.progress = [progress](const std::filesystem::path&) { return progress->get(); };
    setup.settings.hooks.finished = [progress](const std::filesystem::path&) { progress->clear(); };
  }

  const bool no_game_folder = setup.settings.game_folders.empty();
  // Error lines on stderr, the rest on stdout; in a service's journal with
  // the error priority.
  MonitorLog log(monitor_log_path(), stdout, unix_seconds_now, stderr, stderr_is_journal() ? "<3>" : "");
  // A settings value that was ignored is said in the log too, where a
  // service's user looks.
  for (const std::string& ignored : read_settings().warnings) log.log("warning: " + settings_warning_text(ignored));
  OffsiteAlongside alongside(config, setup.settings.backup_folder, log);
  setup.settings.hooks.after_backup = [&alongside](const std::filesystem::path&, const std::filesystem::path&) {
    alongside.wake();
  };
  if (auto result = run_monitor(std::move(setup.settings), log); !result) {
    // The failure's line has gone to stderr through the log.
    context.exit_code = 1;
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

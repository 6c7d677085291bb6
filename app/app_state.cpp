/*
 * Turns start-up facts, user actions and worker results into the dashboard's state, and that state
 * into the view that is drawn. Slow work (watching, restoring, syncing, downloading, rebuilding
 * the catalogue) runs on workers, whose handles sit in state_ or refresher_ and are polled without
 * blocking once a frame. A frame runs in a fixed order: collect results, refresh the view, draw,
 * apply the actions, then decide whether the window may close. What an action changes therefore
 * shows in the next frame's drawing. Operations refuse quietly when their worker is already busy,
 * so an optional that holds a handle doubles as the "in progress" mark.
 */
#include "app/app_state.hpp"

#include <fmt/format.h>

#include <thread>
#include <utility>
#include <variant>

#include "app/restore_worker.hpp"
#include "app/status_texts.hpp"
#include "game/discovery.hpp"
#include "monitor/monitor_log.hpp"
#include "monitor/monitor_setup.hpp"
#include "platform/folder_picker.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"

namespace ck::app {
namespace {

using namespace std::chrono_literals;

// A rebuild is due once the last one is older than this; a forced rebuild
// moves the last one further back than that.
constexpr auto kCatalogueRefreshInterval = 5s;
// Must stay above kCatalogueRefreshInterval: a last rebuild set to now - 10 s has an age of 10 s,
// which is over 5 s, so the next check starts one.
constexpr auto kCatalogueRefreshNow = 10s;
// Finished workers are noticed at a frame, and the ages and the running time move on at one, so
// this bounds how stale the window gets while nobody touches it.
constexpr auto kRepaintAtRest = 1000ms;
// While a worker's result is awaited, frames come sooner, so the result shows
// without waiting for the next repaint at rest.
constexpr auto kRepaintWhileWaiting = 100ms;

// Whatever is not Overwrite becomes Separate, here and in from_ui, so a new mode added to one enum
// would silently turn into Separate until both are extended.
ui::BackupStyle to_ui(BackupMode mode) {
  return mode == BackupMode::Overwrite ? ui::BackupStyle::Overwrite : ui::BackupStyle::Separate;
}
BackupMode from_ui(ui::BackupStyle style) {
  return style == ui::BackupStyle::Overwrite ? BackupMode::Overwrite : BackupMode::Separate;
}

std::string path_text(const std::filesystem::path& path) {
  return path_to_lossy_utf8(path);
}

// The last path component alone, so two worlds with the same folder name in different game folders
// read the same.
std::string world_name(const std::filesystem::path& world) {
  return path_to_lossy_utf8(world.filename());
}

// "A", "A and B", "A, B and C".
std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before a name, chosen by whether that name is the last. With three names,
    // i = 1 gives ", " and i = 2 gives " and ", as 2 + 1 equals the size. One name gets no
    // separator, and an empty list gives an empty text.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string system_text() {
  switch (os_family()) {
    case OsFamily::Windows:
      return "Windows · Local + Drive";
    case OsFamily::MacOS:
      return "macOS · Local + Drive";
    // Leaves the switch for the return below, which also serves a value outside the three cases.
    case OsFamily::Linux:
      break;
  }
  return "Linux · Local + Drive";
}

StartupFacts gather_startup_facts() {
  StartupFacts facts;
  SettingsRead read = read_settings();
  facts.config = std::move(read.config);
  facts.settings_warnings = std::move(read.warnings);
  // The settings have been moved into facts by now, so this and the backup folder's choice must
  // read facts.config; read.config is already moved from.
  facts.game_folders = discover_game_folders(facts.config.game_dirs);
  facts.backup_folder = backup_folder_choice(facts.config);
  return facts;
}

// The services are moved into services_ first, and previews_ is then built from the member, not
// the emptied parameter. This relies on services_ being declared before previews_ in the class.
// The texture store is dereferenced here, so it must not be null.
Application::Application(StartupFacts facts, ui::TextureHandle mark, ui::TextureHandle banner, AppServices services)
    : services_(std::move(services)), previews_(*services_.textures) {
  // Both defaults are filled in before a worker starts, since the sync and the monitor take the
  // log path from services_.
  if (services_.monitor_log.empty()) services_.monitor_log = monitor_log_path();
  if (services_.system_text.empty()) services_.system_text = system_text();

  state_.mark_texture = mark;
  state_.banner_texture = banner;
  state_.config = std::move(facts.config);
  state_.game_folders = std::move(facts.game_folders);
  state_.backup_folder = std::move(facts.backup_folder.path);
  state_.backup_folder_in_temporary_folder = facts.backup_folder.in_temporary_folder;
  // Makes the first rebuild due at once, at the refresh_catalogue_if_due call that ends this
  // constructor.
  state_.last_catalogue_refresh = services_.now() - kCatalogueRefreshNow;
  // The shared cells must exist before the workers start: the sync worker is handed them, and the
  // monitor's hook captures the wake-up flag.
  state_.cloud_status = std::make_shared<SharedText>(kCloudStatusOff);
  state_.cloud_progress = std::make_shared<CloudProgress>();
  state_.cloud_sync_now = std::make_shared<std::atomic<bool>>(false);
  state_.offsite_listing = std::make_shared<SharedOffsiteListing>();
  state_.offsite_can_browse = folder_picker_available();
  if (state_.config.offsite.target) {
    // What the last sync saw, for the first catalogue, until this run's first pass.
    state_.offsite_listing->set(services_.cloud->known_listing(state_.backup_folder, cloud_target()));
    start_cloud_sync();
  }

  // A settings file without a backup mode means the user has not chosen yet. No monitor starts
  // then; the first-run dialog's confirmation in frame() starts it.
  if (state_.config.backup_mode) {
    state_.backup_style = *state_.config.backup_mode;
    state_.first_run_open = false;
    start_monitor();
  } else {
    state_.backup_style = BackupMode::Separate;
    state_.first_run_open = true;
  }
  // Without a monitor the warning would wait for the first start.
  if (state_.backup_folder_in_temporary_folder && !state_.monitor) warn_backups_in_temporary_folder();
  // A settings value that was ignored (a misspelt retention rule) is said,
  // in the log and in the status, over the monitor's own status.
  if (!facts.settings_warnings.empty()) {
    MonitorLog log(services_.monitor_log);
    // The log gets all the warnings, the status line just the first. This comes after
    // start_monitor so that the monitor's message does not replace it.
    for (const std::string& ignored : facts.settings_warnings) log.log("warning: " + settings_warning_text(ignored));
    // Short enough for the status line: the file's name and where in it.
    set_status(fmt::format("config.json, {}", facts.settings_warnings.front()), false);
  }

  // The first rebuild usually takes milliseconds: wait for it briefly so the
  // first frame shows the worlds, but never hold the window back for long.
  refresh_catalogue_if_due();
  wait_for_catalogue(250ms);
  // Fills the view before the first frame, so view() is already usable when the constructor
  // returns.
  update_view();
}

Application::~Application() {
  // Both stop flags are raised before either worker is waited for, so the two wind down side by
  // side instead of one after the other.
  if (state_.monitor) state_.monitor->control->stop();
  if (state_.cloud_sync) state_.cloud_sync->stop->request();
  // The members' destructors wait for the workers: a running restore always
  // ends before the program does.
}

void Application::warn_backups_in_temporary_folder() {
  set_status(fmt::format(fmt::runtime(text::kBackupsInTemporaryFolder), path_text(state_.backup_folder),
                         path_text(settings_file_path())),
             false);
}

// Silent when the sound is off or there is no sink; callers need not check either.
void Application::notify() {
  if (state_.config.sound_enabled && services_.sound != nullptr) services_.sound->play(services_.notification_wave);
}

// There is one status and the latest message replaces it. Code that calls an operation which sets
// its own status, and wants to keep an earlier one, has to save and put back state_.status, as
// poll_restore and frame do.
void Application::set_status(std::string message, bool positive) {
  state_.status = StatusMessage{std::move(message), positive};
}

// --- operations -----------------------------------------------------------

void Application::start_monitor() {
  // A monitor that is stopping still occupies state_.monitor until collect_monitor drops it, so a
  // start in that time does nothing. During a restore none may start, as the world's folder is
  // being replaced.
  if (state_.monitor || state_.restore_running) return;
  // The game folders and the backup folder found at start-up; the rest
  // from the settings, as the command line's monitor has them.
  MonitorOverrides overrides;
  overrides.game_folders = state_.game_folders;
  overrides.backup_folder = state_.backup_folder;
  overrides.style = state_.backup_style;
  overrides.poll_interval = services_.monitor_poll_interval;
  MonitorSetup setup = set_up_monitor(state_.config, overrides, MonitorOrigin::Dashboard);
  // Every new restore point wakes the off-site sync.
  setup.settings.hooks.after_backup = [sync_now = state_.cloud_sync_now](const std::filesystem::path&,
                                                                         const std::filesystem::path&) {
    // Runs for the monitor, away from the user-interface thread. The captured shared pointer keeps
    // the flag alive and spares the hook from touching the Application.
    sync_now->store(true);
  };
  state_.monitor = start_monitor_worker(std::move(setup.settings), services_.monitor_log);
  // The cell is shared with the running monitor: through it set_backup_style changes the style
  // without a restart.
  state_.monitor_style = std::move(setup.style);
  state_.monitor_started_at = services_.now();
  state_.monitor_stopping = false;
  if (state_.backup_folder_in_temporary_folder) {
    // The monitor now writes where the system may delete: say so every time.
    warn_backups_in_temporary_folder();
  } else {
    set_status(text::kMonitorRunning, true);
  }
}

void Application::stop_monitor() {
  if (!state_.monitor) return;
  // The session of a world being played is backed up only when the monitor
  // watches again (it catches up then): ask first.
  if (const auto in_use = state_.monitor->control->activity().in_use; !in_use.empty()) {
    // The question keeps names, not paths, as they are needed for its text alone; a confirmed stop
    // goes to the monitor as a whole.
    std::vector<std::string> names;
    for (const auto& world : in_use) names.push_back(world_name(world));
    ask(Question::StopWhilePlayed, std::move(names));
    return;
  }
  stop_monitor_now();
}

// Raises the flag and returns without waiting. The handle stays until collect_monitor finds the
// worker ended, and monitor_stopping makes the view show it as no longer running in the meantime.
void Application::stop_monitor_now() {
  if (!state_.monitor) return;
  state_.monitor->control->stop();
  state_.monitor_stopping = true;
  set_status(text::kMonitorStopping, true);
}

// Replaces a question that is still open. The prompt's text is built from these two fields by
// update_view.
void Application::ask(Question question, std::vector<std::string> worlds) {
  state_.question = question;
  state_.question_worlds = std::move(worlds);
}

void Application::answer(const ui::DashboardActions& actions) {
  if (!state_.question) return;
  // A question about a monitor that has ended meanwhile has no answer left.
  if (!state_.monitor) {
    state_.question.reset();
    return;
  }
  // With neither button pressed the question stays open for the next frame.
  if (!actions.prompt_confirmed && !actions.prompt_kept) return;
  // Copied out before the reset, because the switch below still needs to know which question it
  // was.
  const Question question = *state_.question;
  state_.question.reset();
  // Keeping wins if both answers arrive in one frame. For StopBackup the window goes on waiting
  // for the backup and then closes.
  if (actions.prompt_kept) return;
  switch (question) {
    case Question::StopWhilePlayed:
      stop_monitor_now();
      break;
    case Question::StopBackup:
      // Ends the backup within a chunk; the window closes once the monitor has.
      state_.monitor->control->stop();
      // The handle stays in place: closing_after_backup is still set, so close_outcome keeps the
      // window open until collect_monitor has dropped the monitor.
      break;
  }
}

void Application::set_backup_style(BackupMode style) {
  // Applied to the state and the running monitor before it is saved. If saving fails, the choice
  // still holds for this run and the status says that it was not kept.
  state_.backup_style = style;
  state_.config.backup_mode = style;
  // The cell exists only while a monitor does; without one, the next start_monitor takes the style
  // from state_.backup_style.
  if (state_.monitor_style) state_.monitor_style->set(style);
  // Only this choice is written; what the file holds otherwise (edited by
  // hand or with `cairnkeep-cli config set` since the start) stays.
  auto saved = update_settings([style](Config& config) -> Status {
    config.backup_mode = style;
    return ok();
  });
  if (!saved) {
    set_status(fmt::format(fmt::runtime(text::kPreferenceNotSaved), saved.error().message), false);
  } else {
    set_status(text::kPreferenceSaved, true);
  }
}

void Application::set_sound(bool enabled) {
  // Set before notify() below, which reads this flag, so that switching the sound on is confirmed
  // by the sound itself.
  state_.config.sound_enabled = enabled;
  auto saved = update_settings([enabled](Config& config) -> Status {
    config.sound_enabled = enabled;
    return ok();
  });
  if (!saved) {
    set_status(fmt::format(fmt::runtime(text::kSoundPreferenceNotSaved), saved.error().message), false);
    return;
  }
  if (enabled) notify();
}

void Application::select_world(std::filesystem::path world) {
  notify();
  state_.selected_world = std::move(world);
}

// Nothing is restored yet: the request waits in pending_restore, which opens the dialog, until
// confirm_restore or cancel_restore takes it away.
void Application::request_restore(ui::RestoreRequest request) {
  notify();
  state_.pending_restore = std::move(request);
}

void Application::cancel_restore() {
  state_.pending_restore.reset();
}

void Application::confirm_restore() {
  if (!state_.pending_restore) return;
  ui::RestoreRequest request = std::move(*state_.pending_restore);
  // Cleared before the check below, so the dialog closes even when the request is dropped because
  // a restore is already running.
  state_.pending_restore.reset();
  // Two restores at once could swap the same world twice over: one at a time.
  if (state_.restore_running) return;

  // A monitor that ran watches again once the restore is over, whatever its
  // outcome, so that the session played after it is backed up too.
  state_.restart_monitor_after_restore = monitor_counts_as_running();
  // The open question can only be about the monitor, which is about to be handed over.
  state_.question.reset();
  std::optional<MonitorHandle> monitor = std::move(state_.monitor);
  // A moved-from optional still counts as holding a value. Without this reset, collect_monitor
  // would poll an emptied handle and start_monitor would refuse to start a new one.
  state_.monitor.reset();
  // The stop is asked for with its cause before the handle goes to the restore worker, which owns
  // the monitor from then on.
  if (monitor) monitor->control->stop(MonitorStopCause::Restore);
  state_.monitor_started_at.reset();
  state_.monitor_stopping = false;
  state_.monitor_style.reset();

  // Until poll_restore clears it, this flag blocks a second restore, a new monitor and the closing
  // of the window.
  state_.restore_running = true;
  set_status(text::kPreparingRestore, true);
  state_.restore_results.emplace(start_restore_worker(std::move(monitor), std::move(request), state_.backup_folder,
                                                      services_.monitor_log, services_.restore));
}

// Fetches a restore point that is held off-site. A finished download becomes an ordinary pending
// restore in poll_cloud_download, so the user still confirms it in the same dialog. One download
// runs at a time and a further request is dropped.
void Application::request_cloud_restore(ui::RestoreRequest request) {
  if (state_.cloud_download_running) return;
  state_.cloud_download_running = true;
  set_status(text::kCloudDownloading, true);
  state_.cloud_download_results.emplace(
      start_cloud_download(services_.cloud, std::move(request), state_.backup_folder, cloud_target()));
}

// Builds the target from the settings as they are now. Without a configured target its text is
// empty, so callers check for one first or, as submit_offsite_target does, put in their own.
CloudTarget Application::cloud_target() const {
  CloudTarget target;
  target.target = state_.config.offsite.target.value_or(std::string());
  target.rclone = state_.config.offsite.rclone;
  // Unset means 7 days. update_view shows the same default, so the two must change together.
  target.delete_after_days = state_.config.offsite.delete_after_days.value_or(7);
  return target;
}

void Application::start_cloud_sync() {
  // Does nothing when a worker exists or no target is set, so callers may call it freely.
  if (state_.cloud_sync || !state_.config.offsite.target) return;
  CloudSyncSettings settings;
  settings.provider = services_.cloud;
  settings.backup_folder = state_.backup_folder;
  settings.target = cloud_target();
  settings.status = state_.cloud_status;
  settings.progress = state_.cloud_progress;
  settings.listing = state_.offsite_listing;
  settings.sync_now = state_.cloud_sync_now;
  settings.log = std::make_shared<MonitorLog>(services_.monitor_log);
  settings.round = services_.cloud_sync_round;
  // Set before the worker starts, so it cannot overwrite a text from the worker, and before the
  // move below, which takes settings.target away.
  state_.cloud_status->set(fmt::format(fmt::runtime(text::kOffsiteChecking), settings.target.target));
  state_.cloud_sync.emplace(start_cloud_sync_worker(std::move(settings)));
}

void Application::restart_cloud_sync() {
  if (!state_.cloud_sync) {
    start_cloud_sync();
    return;
  }
  // The worker ends at its next look at the flag; the frame starts the new
  // one once it has (never two syncs at once).
  state_.cloud_sync->stop->request();
  // Read by collect_cloud_sync once the old worker has ended; without it the stop would end in the
  // paused status.
  state_.cloud_sync_restart = true;
}

void Application::sync_now() {
  if (state_.cloud_sync) {
    state_.cloud_sync_now->store(true);
  } else {
    // Reached when the last worker ended by itself, as after "Sync paused". With no target set, it
    // does nothing.
    start_cloud_sync();
  }
}

void Application::open_offsite_dialog() {
  state_.offsite_dialog_open = true;
  state_.offsite_draft = state_.config.offsite.target.value_or(std::string());
  // Tells the dashboard that the draft was set by the program, not typed. It goes up here and when
  // a picked folder arrives, but not for typed changes in apply().
  ++state_.offsite_draft_generation;
  state_.offsite_message.reset();
}

void Application::close_offsite_dialog() {
  // Hides the dialog but ends no worker. A check under way goes on, and if it passes,
  // poll_offsite_check still adopts its target.
  state_.offsite_dialog_open = false;
  state_.offsite_message.reset();
}

void Application::submit_offsite_target() {
  if (state_.offsite_check) return;
  // Works on a copy: the trimmed text is checked and later saved, while the draft in the field
  // stays as typed.
  std::string target = state_.offsite_draft;
  while (!target.empty() && (target.back() == ' ' || target.back() == '\t')) target.pop_back();
  while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) target.erase(target.begin());
  if (target.empty()) {
    state_.offsite_message = StatusMessage{text::kOffsiteNeedsTarget, false};
    return;
  }
  // Remembered apart from the draft, which the user may go on editing during the check; what gets
  // saved is the text that was checked.
  state_.offsite_checking = target;
  state_.offsite_message = StatusMessage{fmt::format(fmt::runtime(text::kOffsiteChecking), target), true};
  // Takes the rclone setting and the days from the settings and swaps in the new target. The
  // settings themselves change only once the check has passed.
  CloudTarget checked = cloud_target();
  checked.target = target;
  // The lambda holds its own copies and the shared provider, so the worker reads nothing from
  // state_ while the frames go on changing it.
  state_.offsite_check.emplace(Worker<Status>::start(
      [provider = services_.cloud, checked = std::move(checked), backup_folder = state_.backup_folder] {
        return provider->check_target(checked, backup_folder);
      }));
}

void Application::poll_offsite_check() {
  if (!state_.offsite_check) return;
  auto polled = state_.offsite_check->poll();
  if (std::holds_alternative<Pending>(polled)) return;
  // Frees the slot for the next check. The result is already held in polled, so it outlives the
  // worker.
  state_.offsite_check.reset();
  const std::string target = std::move(state_.offsite_checking);
  state_.offsite_checking.clear();
  const Status* checked = std::get_if<Status>(&polled);
  // Two failures share this branch: the worker ended without a Status (null pointer), or the
  // Status holds an error. The target in use so far and its sync stay as they were.
  if (checked == nullptr || !*checked) {
    const std::string reason = checked == nullptr ? text::kRestoreStoppedUnexpectedly : checked->error().message;
    state_.offsite_message = StatusMessage{fmt::format(fmt::runtime(text::kOffsiteCannotUse), target, reason), false};
    return;
  }
  // Adopted even if saving fails below: the sync then uses the new target for this run, and the
  // message says that it was not saved.
  state_.config.offsite.target = target;
  if (auto saved = save_settings(state_.config); !saved) {
    state_.offsite_message =
        StatusMessage{fmt::format(fmt::runtime(text::kPreferenceNotSaved), saved.error().message), false};
  } else {
    state_.offsite_message = StatusMessage{fmt::format(fmt::runtime(text::kOffsiteSet), target), true};
  }
  restart_cloud_sync();
}

void Application::browse_for_offsite_folder() {
  if (state_.offsite_browse || !state_.offsite_can_browse) return;
  // The picker runs on a worker because it stays open until the user answers, and the frames must
  // go on meanwhile.
  state_.offsite_browse.emplace(Worker<Result<std::optional<std::filesystem::path>>>::start(
      [] { return pick_folder(text::kOffsitePickerTitle); }));
}

void Application::poll_offsite_browse() {
  if (!state_.offsite_browse) return;
  auto polled = state_.offsite_browse->poll();
  if (std::holds_alternative<Pending>(polled)) return;
  state_.offsite_browse.reset();
  auto* picked = std::get_if<Result<std::optional<std::filesystem::path>>>(&polled);
  // The worker ended without a result: the draft and the message stay as they are.
  if (picked == nullptr) return;
  if (!*picked) {
    // Three outcomes are told apart: an error is shown, a folder replaces the draft, and an empty
    // choice changes nothing.
    state_.offsite_message = StatusMessage{picked->error().message, false};
  } else if (**picked) {
    // The three stars go through the pointer, the Result and the optional to the path. The folder
    // lands in the draft alone; it is checked and saved when the user submits it.
    state_.offsite_draft = path_text(***picked);
    ++state_.offsite_draft_generation;
    state_.offsite_message.reset();
  }
}

void Application::turn_off_offsite() {
  // Cleared before the worker is stopped: collect_cloud_sync looks at the target first and so
  // neither restarts the sync nor calls it paused.
  state_.config.offsite.target.reset();
  if (auto saved = save_settings(state_.config); !saved) {
    state_.offsite_message =
        StatusMessage{fmt::format(fmt::runtime(text::kPreferenceNotSaved), saved.error().message), false};
  } else {
    state_.offsite_message = StatusMessage{text::kOffsiteTurnedOff, true};
  }
  state_.offsite_draft.clear();
  // Drops a restart left over from a target change whose old worker has not ended yet.
  state_.cloud_sync_restart = false;
  if (state_.cloud_sync) state_.cloud_sync->stop->request();
  state_.cloud_status->set(kCloudStatusOff);
  // A null listing takes the off-site copies out of the next catalogue rebuild.
  state_.offsite_listing->set(nullptr);
}

// --- the frame --------------------------------------------------------------

void Application::collect_cloud_sync() {
  if (!state_.cloud_sync || !state_.cloud_sync->worker.finished()) return;
  // Returns at once, as the worker has finished. The result is not needed because the worker
  // reports through the shared status.
  static_cast<void>(state_.cloud_sync->worker.wait());
  state_.cloud_sync.reset();
  if (!state_.config.offsite.target) {
    // Set again although turn_off_offsite did so already, since the worker may have written a text
    // of its own before it ended.
    state_.cloud_status->set(kCloudStatusOff);
  } else if (state_.cloud_sync_restart) {
    state_.cloud_sync_restart = false;
    start_cloud_sync();
  } else {
    // The worker ended without a restart being asked for. As the handle is gone, "Sync now" starts
    // a new one.
    state_.cloud_status->set(kCloudSyncPaused);
  }
}

void Application::collect_monitor() {
  if (!state_.monitor || !state_.monitor->worker.finished()) return;
  std::optional<Status> outcome = state_.monitor->worker.wait();
  // When the window waits for a last backup, dropping the handle here lets close_outcome close it
  // at the end of this same frame.
  state_.monitor.reset();
  state_.monitor_started_at.reset();
  state_.monitor_stopping = false;
  state_.monitor_style.reset();
  // A monitor that could not start must not read as a normal stop.
  if (outcome && !*outcome) {
    set_status(outcome->error().message, false);
  } else {
    set_status(text::kMonitorStopped, true);
  }
}

void Application::poll_cloud_download() {
  if (!state_.cloud_download_results) return;
  auto polled = state_.cloud_download_results->poll();
  if (std::holds_alternative<Pending>(polled)) return;
  state_.cloud_download_results.reset();
  state_.cloud_download_running = false;
  if (auto* result = std::get_if<Result<ui::RestoreRequest>>(&polled)) {
    if (*result) {
      set_status(text::kCloudDownloaded, true);
      // Opens the restore dialog for the downloaded point and replaces a request that was still
      // waiting there.
      state_.pending_restore = std::move(**result);
      // Polling comes before the catalogue's step in frame(), so the rebuild is asked for in this
      // very frame.
      state_.last_catalogue_refresh = services_.now() - kCatalogueRefreshNow;
    } else {
      set_status(fmt::format(fmt::runtime(text::kCloudDownloadFailed), result->error().message), false);
    }
  } else {
    set_status(text::kCloudDownloadStoppedUnexpectedly, false);
  }
}

void Application::poll_restore() {
  if (!state_.restore_results) return;
  auto polled = state_.restore_results->poll();
  if (std::holds_alternative<Pending>(polled)) return;
  state_.restore_results.reset();
  // Has to be cleared before the start_monitor call below, which refuses while a restore runs.
  state_.restore_running = false;
  if (auto* result = std::get_if<Status>(&polled)) {
    if (*result) {
      set_status(text::kRestored, true);
    } else {
      set_status(result->error().message, false);
    }
    // After a failure too: a restore that stopped partway may have changed what is on disk.
    state_.last_catalogue_refresh = services_.now() - kCatalogueRefreshNow;
  } else {
    set_status(text::kRestoreStoppedUnexpectedly, false);
  }
  if (state_.restart_monitor_after_restore) {
    state_.restart_monitor_after_restore = false;
    // With the window closing, no new monitor starts; close_outcome then finds none and closes.
    if (!state_.close_requested) {
      // The restore's outcome stays on screen.
      const std::optional<StatusMessage> outcome = state_.status;
      start_monitor();
      state_.status = outcome;
    }
  }
}

void Application::refresh_catalogue_if_due() {
  // Taken in first, so that the catalogue it replaces is already in retired_catalogue_ and can go
  // to the rebuild started below.
  if (auto snapshot = refresher_.take_result()) swap_in_catalogue(std::move(*snapshot));
  const SteadyTime now = services_.now();
  // At exactly 5 s a rebuild is not yet due. The last start counts, not the last finish.
  if (now - state_.last_catalogue_refresh <= kCatalogueRefreshInterval) return;
  // A forced rebuild that finds one still running starts once that one is in.
  if (refresher_.start(state_.game_folders, state_.backup_folder, std::move(retired_catalogue_),
                       state_.offsite_listing->get())) {
    // Moves on only when a rebuild really started. Otherwise the old time stays, and the next
    // frame tries again.
    state_.last_catalogue_refresh = now;
  }
  // Leaves a definite empty value after the move, because swap_in_catalogue keeps a replaced
  // catalogue only if this one is empty.
  retired_catalogue_ = {};
}

void Application::wait_for_catalogue(std::chrono::milliseconds timeout) {
  // Running out of time is no failure: take_result then has nothing to give, and a later frame
  // swaps the catalogue in.
  refresher_.wait_for(timeout);
  if (auto snapshot = refresher_.take_result()) swap_in_catalogue(std::move(*snapshot));
}

void Application::swap_in_catalogue(CatalogueSnapshot snapshot) {
  // Entries and cards leave and arrive together, because the loops here and in update_view pair
  // them by index.
  CatalogueSnapshot replaced{std::move(state_.catalogue), std::move(view_.worlds)};
  state_.catalogue = std::move(snapshot.worlds);
  view_.worlds = std::move(snapshot.cards);
  // Freeing thousands of restore points is left to the next rebuild's worker.
  if (retired_catalogue_.worlds.empty()) retired_catalogue_ = std::move(replaced);

  if (state_.selected_world) {
    bool found = false;
    for (const auto& world : state_.catalogue) found = found || world.world_path == *state_.selected_world;
    // The selected world is gone from the new catalogue, so the selection is dropped rather than
    // left pointing at nothing.
    if (!found) state_.selected_world.reset();
  }
  // The textures are brought up to date before the loop below looks them up for the new cards.
  previews_.update(state_.catalogue);
  for (std::size_t i = 0; i < view_.worlds.size() && i < state_.catalogue.size(); ++i) {
    view_.worlds[i].icon = previews_.find(state_.catalogue[i].preview);
  }
}

// The order matters where one frame brings several actions: a new style is set before a monitor
// starts with it, and closing the selection wins over selecting. If stop and start come together,
// the start finds the monitor still in place and does nothing.
void Application::apply(const ui::DashboardActions& actions) {
  if (actions.backup_style_chosen) {
    notify();
    set_backup_style(from_ui(*actions.backup_style_chosen));
  }
  if (actions.world_selected) select_world(*actions.world_selected);
  if (actions.selection_closed) state_.selected_world.reset();
  if (actions.stop_monitor) {
    notify();
    stop_monitor();
  }
  if (actions.start_monitor) {
    notify();
    start_monitor();
  }
  if (actions.restore_requested) request_restore(*actions.restore_requested);
  if (actions.sound_toggled) set_sound(*actions.sound_toggled);
  if (actions.cloud_restore_requested) request_cloud_restore(*actions.cloud_restore_requested);
  if (actions.sync_now) sync_now();
  if (actions.offsite_dialog_opened) open_offsite_dialog();
  // These actions count only while the dialog is open, including when it was opened just above.
  // The draft is updated before the submission reads it, and closing comes last so that it also
  // clears a message set here.
  if (state_.offsite_dialog_open) {
    if (actions.offsite_draft_changed) state_.offsite_draft = *actions.offsite_draft_changed;
    if (actions.offsite_target_submitted) submit_offsite_target();
    if (actions.offsite_turned_off) turn_off_offsite();
    if (actions.offsite_browse) browse_for_offsite_folder();
    if (actions.offsite_dialog_closed) close_offsite_dialog();
  }
}

FrameOutcome Application::frame(const FrameInput& input) {
  if (input.close_requested) {
    // A second close while the backup is being finished asks whether to stop it.
    if (state_.closing_after_backup && state_.monitor && !state_.question) {
      if (const auto world = state_.monitor->control->activity().backing_up) {
        ask(Question::StopBackup, {world_name(*world)});
      }
    }
    // Stays set from here on, so close_outcome takes the closing further in later frames without
    // another request.
    state_.close_requested = true;
  }

  collect_cloud_sync();   // 1
  collect_monitor();      // 2
  poll_cloud_download();  // 3
  poll_offsite_check();
  poll_offsite_browse();
  poll_restore();                         // 4
  refresh_catalogue_if_due();             // 5
  if (services_.request_repaint_after) {  // 6
    // Covers the workers whose result the user is waiting for; a running monitor or sync alone
    // leaves the slower pace.
    const bool waiting = refresher_.running() || state_.restore_running || state_.cloud_download_running ||
                         state_.closing_after_backup || state_.offsite_check.has_value();
    services_.request_repaint_after(waiting ? kRepaintWhileWaiting : kRepaintAtRest);
  }

  // After the polling and before the drawing, so the dashboard shows what this frame collected.
  update_view();
  const ui::DashboardActions actions =
      services_.draw_dashboard ? services_.draw_dashboard(view_) : ui::DashboardActions{};  // 7
  apply(actions);                                                                           // 8

  if (state_.first_run_open) {  // 9
    // Kept across frames, since choosing and confirming usually come apart. Taken before the check
    // below, so both in one frame work too; confirming without a choice does nothing.
    if (actions.first_run_choice_changed) state_.first_run_choice = from_ui(*actions.first_run_choice_changed);
    if (actions.first_run_confirmed && state_.first_run_choice) {
      state_.first_run_open = false;
      set_backup_style(*state_.first_run_choice);
      // set_backup_style has just put its outcome in the status, and start_monitor is about to
      // replace it.
      const std::optional<StatusMessage> save_outcome = state_.status;
      start_monitor();
      // A preference that could not be saved must not be hidden by the start.
      if (save_outcome && !save_outcome->positive) state_.status = save_outcome;
    }
  }
  if (state_.pending_restore) {  // 10
    // Cancelling wins if both arrive in one frame, so a restore does not start against a cancel.
    if (actions.restore_cancelled)
      cancel_restore();  // 11
    else if (actions.restore_confirmed)
      confirm_restore();  // 12
  }
  answer(actions);
  // Decided last: a restore confirmed in this frame has already set restore_running and keeps the
  // window open.
  return close_outcome();
}

FrameOutcome Application::close_outcome() {
  if (!state_.close_requested) return FrameOutcome::KeepOpen;
  // Closing in the middle of a restore could leave the world under its
  // aside name: the window stays until the restore has ended.
  if (state_.restore_running) return FrameOutcome::KeepOpen;
  if (!state_.monitor) return FrameOutcome::Close;
  if (!state_.closing_after_backup) {
    // A backup under way is finished first (no other starts); dropped, it
    // would only be made again at the next start.
    state_.monitor->control->stop_after_backup();
    // Looked up after the stop request, not before: in the other order a backup could begin
    // between the two and be missed.
    const auto backing_up = state_.monitor->control->activity().backing_up;
    // Closes with the monitor perhaps still winding down; shut_down or the destructor deals with
    // the worker.
    if (!backing_up) return FrameOutcome::Close;
    state_.closing_after_backup = true;
    set_status(fmt::format(fmt::runtime(text::kFinishingBackup), world_name(*backing_up)), true);
  }
  return FrameOutcome::KeepOpen;  // until the monitor has ended (step 2 drops it)
}

bool Application::shut_down(std::chrono::milliseconds grace) {
  if (state_.monitor) state_.monitor->control->stop();
  if (state_.cloud_sync) state_.cloud_sync->stop->request();
  // Measured on the real steady clock, not services_.now, so a replaced clock cannot stretch or
  // freeze the wait.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // Looks without blocking: a missing worker counts as finished, and the refresher is asked with a
  // wait of zero.
  const auto all_finished = [this] {
    return (!state_.monitor || state_.monitor->worker.finished()) &&
           (!state_.cloud_sync || state_.cloud_sync->worker.finished()) &&
           (!state_.restore_results || state_.restore_results->finished()) &&
           (!state_.cloud_download_results || state_.cloud_download_results->finished()) &&
           (!state_.offsite_check || state_.offsite_check->finished()) &&
           (!state_.offsite_browse || state_.offsite_browse->finished()) &&
           refresher_.wait_for(std::chrono::milliseconds(0));
  };
  while (!all_finished()) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A last look, so that workers which ended during the final 2 ms sleep still count as a clean
  // end.
  if (all_finished()) return true;
  // What still runs is left to itself; the store keeps an interrupted backup
  // from losing anything. A restore is never left: the window stays open
  // until it has ended, and this waits for it.
  if (state_.restore_results) static_cast<void>(state_.restore_results->wait());
  // Detached one by one and only if unfinished, so that destroying the handles does not wait for
  // them after all.
  if (state_.monitor && !state_.monitor->worker.finished()) state_.monitor->worker.detach();
  if (state_.cloud_sync && !state_.cloud_sync->worker.finished()) state_.cloud_sync->worker.detach();
  if (state_.cloud_download_results && !state_.cloud_download_results->finished()) {
    state_.cloud_download_results->detach();
  }
  if (state_.offsite_check && !state_.offsite_check->finished()) state_.offsite_check->detach();
  // A picker still open is left to itself: its window goes with the process.
  if (state_.offsite_browse && !state_.offsite_browse->finished()) state_.offsite_browse->detach();
  refresher_.abandon();
  // Returned even if the others ended while the restore was waited for; some may have been
  // detached, so the caller must take it that they still run.
  return false;
}

// --- the view -----------------------------------------------------------------

void Application::update_view() {
  const SteadyTime now = services_.now();
  view_.mark = state_.mark_texture;
  view_.banner = state_.banner_texture;
  view_.monitor_running = monitor_counts_as_running();
  view_.monitor_stopping = state_.monitor_stopping;
  view_.restore_running = state_.restore_running;
  view_.monitor_elapsed_seconds.reset();
  // Follows the start time, not monitor_running, so the elapsed time goes on counting while the
  // monitor stops, until collect_monitor clears it.
  if (state_.monitor_started_at) {
    view_.monitor_elapsed_seconds = std::chrono::duration<double>(now - *state_.monitor_started_at).count();
  }
  view_.game_folder_count = state_.game_folders.size();
  view_.backup_style = to_ui(state_.backup_style);
  view_.sound_enabled = state_.config.sound_enabled;
  view_.system_text = services_.system_text;

  // Ages advance every frame; the cards themselves change only with the catalogue.
  const auto file_now = std::filesystem::file_time_type::clock::now();
  for (std::size_t i = 0; i < view_.worlds.size() && i < state_.catalogue.size(); ++i) {
    const auto& points = state_.catalogue[i].restore_points;
    auto& rows = view_.worlds[i].restore_points;
    for (std::size_t j = 0; j < rows.size() && j < points.size(); ++j) {
      // Without a known time the row keeps the age the catalogue gave it.
      if (!points[j].modified_time) continue;
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(file_now - *points[j].modified_time).count();
      // A file dated ahead of the clock gives a negative age, say -3 s, which is shown as 0.
      rows[j].age_seconds = age < 0 ? 0 : static_cast<std::int64_t>(age);
    }
  }

  view_.selected_world = state_.selected_world;
  view_.status.reset();
  if (state_.status) view_.status = ui::StatusLine{state_.status->text, state_.status->positive};
  view_.first_run_open = state_.first_run_open;
  view_.first_run_choice.reset();
  if (state_.first_run_choice) view_.first_run_choice = to_ui(*state_.first_run_choice);
  view_.pending_restore = state_.pending_restore;
  view_.prompt.reset();
  if (state_.question) {
    ui::Prompt prompt;
    // For StopWhilePlayed these are the worlds in use, for StopBackup the one being backed up. Two
    // worlds "A" and "B" become "A and B" and take the plural text below.
    const std::string names = names_text(state_.question_worlds);
    switch (*state_.question) {
      case Question::StopWhilePlayed:
        prompt.title = text::kStopWhilePlayedTitle;
        prompt.text = fmt::format(fmt::runtime(state_.question_worlds.size() > 1 ? text::kStopWhilePlayedTextMany
                                                                                 : text::kStopWhilePlayedText),
                                  names);
        prompt.keep_label = text::kKeepWatching;
        prompt.confirm_label = text::kStopWatching;
        break;
      case Question::StopBackup:
        prompt.title = text::kStopBackupTitle;
        prompt.text = fmt::format(fmt::runtime(text::kStopBackupText), names);
        prompt.keep_label = text::kKeepBackingUp;
        prompt.confirm_label = text::kStopAndClose;
        break;
    }
    view_.prompt = std::move(prompt);
  }

  view_.offsite_status = state_.cloud_status->get();
  view_.offsite_percent.reset();
  if (const CloudProgressValue progress = state_.cloud_progress->get();
      progress.total > 0 && progress.text == "upload") {
    // Set for an upload with a known total, which also rules out dividing by zero. 3 of 8 gives
    // 300 / 8, shown as 37 because the fraction is dropped.
    view_.offsite_percent = static_cast<int>(progress.done * 100 / progress.total);
  }
  view_.offsite_configured = state_.config.offsite.target.has_value();
  view_.offsite_delete_after_days = state_.config.offsite.delete_after_days.value_or(7);
  view_.offsite_dialog_open = state_.offsite_dialog_open;
  view_.offsite_draft = state_.offsite_draft;
  view_.offsite_draft_generation = state_.offsite_draft_generation;
  view_.offsite_hint = os_family() == OsFamily::Windows ? "E:\\Minecraft backups  or  drive:Backups"
                                                        : "/media/usb/Minecraft backups  or  drive:Backups";
  // The worker's handle itself is the busy mark: it is set when the check starts and reset when
  // its result is taken, so no separate flag can get out of step.
  view_.offsite_checking = state_.offsite_check.has_value();
  view_.offsite_can_browse = state_.offsite_can_browse;
  view_.offsite_browsing = state_.offsite_browse.has_value();
  view_.offsite_message.reset();
  if (state_.offsite_message) {
    view_.offsite_message = ui::StatusLine{state_.offsite_message->text, state_.offsite_message->positive};
  }
}

}  // namespace ck::app

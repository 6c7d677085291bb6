// The application record: everything the dashboard shows and every worker
// it runs, updated once a frame on the user-interface thread.
//
// AppState holds the data; Application holds the state with the services
// it needs (textures, sound, the dashboard's drawing, a clock) and carries
// out the operations and the frame cycle:
//   1. a finished cloud sync worker is collected ("Sync paused · …");
//   2. a finished monitor worker is collected ("Monitor is stopped.", or the
//      monitor's start-up failure, negative);
//   3. the cloud download's and 4. the restore's result are polled;
//   5. a catalogue rebuild starts when the last one is over 5 s old (on a
//      worker; a finished one is swapped in);
//   6. a repaint is asked for within a second;
//   7. the dashboard is drawn and 8. its actions applied in a fixed order;
//   9. the first-run dialog's confirmation, 10-12. the restore dialog's
//      cancel and confirmation, then the answer to the application's
//      question (STOP while a world is played, a second close while a
//      backup is being finished) and what closing the window does now.
// A monitor that ran when a restore was confirmed starts again once the
// restore is over; closing the window while a backup runs finishes that
// backup first.
//
// Only the user-interface thread touches the state. The monitor worker
// shares its stop flag and style cell; the restore and download workers
// share their one-shot result; the cloud sync worker shares its flags and
// the cloud texts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/catalogue_refresh.hpp"
#include "app/cloud.hpp"
#include "app/frame.hpp"
#include "app/monitor_worker.hpp"
#include "app/preview_textures.hpp"
#include "app/restore_worker.hpp"
#include "app/shared_text.hpp"
#include "app/sound_sink.hpp"
#include "app/texture_store.hpp"
#include "app/worker.hpp"
#include "base/result.hpp"
#include "monitor/monitor.hpp"
#include "restore/catalogue.hpp"
#include "settings/config.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

using SteadyTime = std::chrono::steady_clock::time_point;

struct StatusMessage {
  std::string text;
  bool positive = true;
  bool operator==(const StatusMessage&) const = default;
};

// A question the application waits to have answered.
enum class Question {
  StopWhilePlayed,  // STOP while the game holds a world
  StopBackup,       // a second close while a backup is being finished
};

struct AppState {
  ui::TextureHandle mark_texture = nullptr;
  ui::TextureHandle banner_texture = nullptr;
  std::optional<Worker<Status>> restore_results;
  std::optional<Worker<Result<ui::RestoreRequest>>> cloud_download_results;
  Config config;
  std::vector<std::filesystem::path> game_folders;
  std::filesystem::path backup_folder;
  std::vector<WorldEntry> catalogue;
  std::optional<ui::RestoreRequest> pending_restore;
  std::optional<StatusMessage> status;
  std::optional<std::filesystem::path> selected_world;
  SteadyTime last_catalogue_refresh;
  std::optional<SteadyTime> monitor_started_at;
  std::shared_ptr<SharedText> cloud_status;
  std::shared_ptr<CloudProgress> cloud_progress;
  std::optional<MonitorHandle> monitor;
  std::shared_ptr<SharedBackupStyle> monitor_style;
  std::optional<CloudSyncHandle> cloud_sync;
  BackupMode backup_style = BackupMode::Separate;
  bool first_run_open = false;
  bool monitor_stopping = false;
  bool restore_running = false;
  bool cloud_download_running = false;
  std::optional<BackupMode> first_run_choice;

  // Off-site copies: the flag that wakes the sync worker (set by "Sync now"
  // and after each backup), what the target holds for the catalogue, and
  // whether the worker starts again once the stopped one has ended (the
  // target changed).
  std::shared_ptr<std::atomic<bool>> cloud_sync_now;
  std::shared_ptr<SharedOffsiteListing> offsite_listing;
  bool cloud_sync_restart = false;
  // The off-site dialog: open, the target being typed, the check of a
  // target (a small write there) and its target, and what it said.
  bool offsite_dialog_open = false;
  std::string offsite_draft;
  std::uint32_t offsite_draft_generation = 0;  // the times the draft was replaced (not typed)
  std::optional<Worker<Status>> offsite_check;
  std::string offsite_checking;
  std::optional<StatusMessage> offsite_message;
  // The system's folder picker, open on a worker while it runs.
  bool offsite_can_browse = false;
  std::optional<Worker<Result<std::optional<std::filesystem::path>>>> offsite_browse;

  // The backup folder is the fallback inside the temporary folder.
  bool backup_folder_in_temporary_folder = false;
  // The user asked to close the window while a restore ran.
  bool close_requested = false;
  // The window waits for the backup under way to end before it closes.
  bool closing_after_backup = false;
  // The monitor ran when a restore was confirmed: it starts again afterwards.
  bool restart_monitor_after_restore = false;
  // The question on screen, and the world names it is about.
  std::optional<Question> question;
  std::vector<std::string> question_worlds;
};

// What start-up found: settings, game folders, the backup folder in use.
struct StartupFacts {
  Config config;
  std::vector<std::filesystem::path> game_folders;
  FolderInUse backup_folder;
  // Settings values that could not be used and were ignored
  // (SettingsRead::warnings): logged and shown in the status.
  std::vector<std::string> settings_warnings;
};

// Loads the settings, discovers the game folders (with the settings' own),
// and settles the backup folder.
[[nodiscard]] StartupFacts gather_startup_facts();

using DrawDashboard = std::function<ui::DashboardActions(const ui::DashboardView&)>;

struct AppServices {
  TextureStore* textures = nullptr;
  SoundSink* sound = nullptr;
  std::span<const std::uint8_t> notification_wave;
  DrawDashboard draw_dashboard;
  // Asks the window for another frame within the given time.
  std::function<void(std::chrono::milliseconds)> request_repaint_after;
  std::shared_ptr<CloudProvider> cloud = std::make_shared<OffsiteCloudProvider>();
  RestoreFunction restore = restore_world;
  std::function<SteadyTime()> now = [] { return std::chrono::steady_clock::now(); };
  std::filesystem::path monitor_log;  // the monitor log when empty
  std::chrono::milliseconds monitor_poll_interval{2000};
  std::chrono::milliseconds cloud_sync_round{1000};  // one round of the sync worker's wait
  std::string system_text;  // the brand row's "<system> · Local + Drive"; the running system's when empty
};

class Application {
 public:
  Application(StartupFacts facts, ui::TextureHandle mark, ui::TextureHandle banner, AppServices services);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  FrameOutcome frame(const FrameInput& input = {});

  // The operations; the frame applies the dashboard's actions through them.
  void start_monitor();
  void stop_monitor();
  void set_backup_style(BackupMode style);
  void set_sound(bool enabled);
  void select_world(std::filesystem::path world);
  void request_restore(ui::RestoreRequest request);
  void confirm_restore();
  void cancel_restore();
  void request_cloud_restore(ui::RestoreRequest request);
  // Off-site copies: the sync worker, "Sync now", and the target's setting
  // (checked with a small write on a worker, then saved).
  void start_cloud_sync();
  void sync_now();
  void open_offsite_dialog();
  void close_offsite_dialog();
  void submit_offsite_target();
  void turn_off_offsite();
  void browse_for_offsite_folder();

  // Stops the workers for leaving the program: sets the stop flags and
  // waits up to `grace` for the workers to end. Returns false when one is
  // still running (it is left to itself; the caller should leave the
  // process without running destructors a worker may still use).
  [[nodiscard]] bool shut_down(std::chrono::milliseconds grace);

  [[nodiscard]] const AppState& state() const { return state_; }
  [[nodiscard]] const ui::DashboardView& view() const { return view_; }
  [[nodiscard]] const PreviewTextures& previews() const { return previews_; }
  [[nodiscard]] bool catalogue_refresh_running() const { return refresher_.running(); }
  // For start-up and tests: waits up to `timeout` for a running rebuild and
  // swaps it in.
  void wait_for_catalogue(std::chrono::milliseconds timeout);

 private:
  void notify();
  void warn_backups_in_temporary_folder();
  void set_status(std::string text, bool positive);
  void collect_cloud_sync();
  void collect_monitor();
  void poll_cloud_download();
  void poll_restore();
  void poll_offsite_check();
  void poll_offsite_browse();
  void restart_cloud_sync();
  [[nodiscard]] CloudTarget cloud_target() const;
  void refresh_catalogue_if_due();
  void swap_in_catalogue(CatalogueSnapshot snapshot);
  void apply(const ui::DashboardActions& actions);
  // What closing the window does now: waits for a restore, finishes the
  // backup under way (and asks, at a second close, whether to stop it), or
  // stops the monitor and closes.
  [[nodiscard]] FrameOutcome close_outcome();
  void answer(const ui::DashboardActions& actions);
  void ask(Question question, std::vector<std::string> worlds);
  void stop_monitor_now();
  void update_view();
  // The catalogue that the last swap replaced, freed by the next rebuild's worker.
  CatalogueSnapshot retired_catalogue_;
  [[nodiscard]] bool monitor_counts_as_running() const { return state_.monitor && !state_.monitor_stopping; }

  AppServices services_;
  AppState state_;
  CatalogueRefresher refresher_;
  PreviewTextures previews_;
  ui::DashboardView view_;
};

// "Linux · Local + Drive" and the like, for the system the build runs on.
[[nodiscard]] std::string system_text();

}  // namespace ck::app

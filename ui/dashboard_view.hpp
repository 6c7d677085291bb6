// What the dashboard draws and what it reports back, as plain data.
//
// The application builds a DashboardView from its state once a frame; the
// panels draw from it and return the DashboardActions of that frame. Panels
// never touch the file system, threads or the application state, so every
// decision stays in app/ and every panel can be driven headless in a test.
// Nothing here depends on Dear ImGui.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ck::ui {

// A texture as the renderer knows it (an OpenGL texture name carried in a
// pointer, as Dear ImGui takes it); null means none.
using TextureHandle = void*;

enum class BackupStyle { Separate, Overwrite };

// A restore that the user asked for: which restore point goes back into
// which world folder, and the world's name for the confirmation dialog.
struct RestoreRequest {
  std::filesystem::path restore_point;
  std::filesystem::path world;
  std::string label;
  bool operator==(const RestoreRequest&) const = default;
};

struct RestorePointRow {
  std::filesystem::path file;
  // Whole seconds since the restore point was saved; nothing when its time is
  // unknown.
  std::optional<std::int64_t> age_seconds;
  // Only in the off-site copy: its Restore downloads it first.
  bool offsite = false;
};

struct WorldCard {
  std::filesystem::path world_path;  // also the selection key and the ImGui id
  std::string name;
  std::string secondary;   // the game folder's label
  bool available = false;  // the world folder exists
  TextureHandle icon = nullptr;
  std::vector<RestorePointRow> restore_points;  // newest first
  // The links (paths below the world folder) that its newest backup left
  // out; shown on the card (links_left_out_text).
  std::vector<std::string> links_left_out;
};

struct StatusLine {
  std::string text;
  bool positive = true;
};

// A question the application asks before it does something the user may
// not mean (stop watching while a world is played, stop a backup to close):
// the title, the text, and the two buttons' labels, the first keeping
// things as they are.
struct Prompt {
  std::string title;
  std::string text;
  std::string keep_label;
  std::string confirm_label;
  bool operator==(const Prompt&) const = default;
};

struct DashboardView {
  TextureHandle mark = nullptr;
  TextureHandle banner = nullptr;

  // The monitor: running means a worker exists and no stop is pending.
  bool monitor_running = false;
  bool monitor_stopping = false;
  bool restore_running = false;
  // Seconds since the monitor started; nothing while no monitor runs.
  std::optional<double> monitor_elapsed_seconds;
  std::size_t game_folder_count = 0;

  BackupStyle backup_style = BackupStyle::Separate;
  bool sound_enabled = true;
  std::string system_text;  // "Linux · Local + Drive" and the like

  std::vector<WorldCard> worlds;  // catalogue order
  std::optional<std::filesystem::path> selected_world;

  std::optional<StatusLine> status;

  // Off-site copies: the status the sync worker keeps ("Drive backup is
  // off", "{target} is up to date", ...), shown at the chip's right, with the
  // share of the upload under way; whether a target is set.
  std::string offsite_status;
  std::optional<int> offsite_percent;
  bool offsite_configured = false;
  std::uint32_t offsite_delete_after_days = 7;
  // The off-site dialog: the target being typed, whether it is being
  // checked, and what the last check said.
  bool offsite_dialog_open = false;
  std::string offsite_draft;
  // Counts the times the application replaced the draft (a folder picked):
  // the field then starts afresh with it, even while it has the focus.
  std::uint32_t offsite_draft_generation = 0;
  std::string offsite_hint;  // an example of each kind of target, in the system's own form
  bool offsite_checking = false;
  std::optional<StatusLine> offsite_message;
  // "Browse…" opens the system's folder picker, where there is one.
  bool offsite_can_browse = false;
  bool offsite_browsing = false;

  // The first-run dialog and the style picked in it so far.
  bool first_run_open = false;
  std::optional<BackupStyle> first_run_choice;

  // The restore awaiting confirmation, if any.
  std::optional<RestoreRequest> pending_restore;

  // The question awaiting an answer, if any.
  std::optional<Prompt> prompt;
};

// Each field is set at most once a frame; the application applies them in
// its own fixed order.
struct DashboardActions {
  std::optional<BackupStyle> backup_style_chosen;
  std::optional<std::filesystem::path> world_selected;
  bool selection_closed = false;
  bool stop_monitor = false;
  bool start_monitor = false;
  std::optional<RestoreRequest> restore_requested;
  std::optional<bool> sound_toggled;  // the new value
  // Restore of a restore point only the off-site copy holds.
  std::optional<RestoreRequest> cloud_restore_requested;
  bool sync_now = false;
  bool offsite_dialog_opened = false;
  bool offsite_dialog_closed = false;
  std::optional<std::string> offsite_draft_changed;
  bool offsite_target_submitted = false;  // check and keep the draft
  bool offsite_browse = false;
  bool offsite_turned_off = false;

  std::optional<BackupStyle> first_run_choice_changed;
  bool first_run_confirmed = false;
  bool restore_confirmed = false;
  bool restore_cancelled = false;

  // The answer to the prompt: its confirming button, or the one that keeps
  // things as they are.
  bool prompt_confirmed = false;
  bool prompt_kept = false;
};

}  // namespace ck::ui

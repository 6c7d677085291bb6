// Where the dashboard draws what the end-to-end test clicks and reads, for a
// world of the given name in the given game folder: the real dashboard runs
// headless over the views the program shows at each step, and the probe
// prints shell assignments in window coordinates, such as
//   FIRST_RUN_COMBO="560 382"          (a point to click)
//   CHIP_WORD="200 350 80 14"          (a rectangle: x y width height)
// so the test clicks where a person would and crops the screenshots where
// the texts are.
//
// Usage: cairnkeep_layout_probe WORLD_FOLDER GAME_LABEL
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "tests/support/imgui/headless_imgui.hpp"
#include "ui/dashboard.hpp"
#include "ui/dashboard_text.hpp"

namespace {

namespace fs = std::filesystem;
using ck::test::HeadlessImGui;
using namespace ck::ui;

fs::path world_path_of(const WorldCard& card) {
  return card.world_path;
}

std::string key_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class Probe {
 public:
  Probe(fs::path world, std::string game_label) : world_(std::move(world)), game_label_(std::move(game_label)) {
    view_.game_folder_count = 1;
    view_.system_text = ck::app::system_text();  // the brand row of the system the probe is built for
  }

  DashboardView& view() { return view_; }

  WorldCard card(std::size_t restore_points) const {
    WorldCard card;
    card.world_path = world_;
    card.name = world_.filename().string();
    card.secondary = game_label_;
    card.available = true;
    for (std::size_t i = 0; i < restore_points; ++i) card.restore_points.push_back({world_ / "point.ckp", 5});
    return card;
  }

  void settle() {
    gui_.frames(4, [this] { return draw_dashboard(view_); });
  }

  bool point(const char* name, std::string_view label) {
    settle();
    const auto item = gui_.find(label);
    if (!item) return missing(name, label);
    const ImVec2 at = item->centre();
    std::printf("%s=\"%d %d\"\n", name, static_cast<int>(at.x), static_cast<int>(at.y));
    return true;
  }

  bool click(std::string_view label) {
    settle();
    const auto item = gui_.find(label);
    if (!item) return missing("click", label);
    gui_.click(item->centre(), [this] { return draw_dashboard(view_); });
    gui_.move_mouse(ImVec2(-1000.0f, -1000.0f));
    return true;
  }

  bool text(const char* name, std::string_view part) {
    settle();
    const auto painted = gui_.find_painted(part);
    if (!painted) return missing(name, part);
    std::printf("%s=\"%d %d %d %d\"\n", name, static_cast<int>(painted->min.x), static_cast<int>(painted->min.y),
                static_cast<int>(painted->max.x - painted->min.x + 1),
                static_cast<int>(painted->max.y - painted->min.y + 1));
    return true;
  }

 private:
  static bool missing(const char* name, std::string_view label) {
    std::fprintf(stderr, "layout probe: %s: nothing drawn for \"%.*s\"\n", name, static_cast<int>(label.size()),
                 label.data());
    return false;
  }

  fs::path world_;
  std::string game_label_;
  DashboardView view_;
  HeadlessImGui gui_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cairnkeep_layout_probe WORLD_FOLDER GAME_LABEL\n");
    return 2;
  }
  Probe probe(argv[1], argv[2]);
  DashboardView& view = probe.view();
  bool ok = true;

  // First start: the dialog over a paused dashboard with the world, nothing saved.
  view.first_run_open = true;
  view.worlds = {probe.card(0)};
  ok = ok && probe.text("CHIP_WORD_PAUSED", "PAUSED");
  ok = ok && probe.point("FIRST_RUN_COMBO", "##first-run-backup-style");
  ok = ok && probe.click("##first-run-backup-style");
  ok = ok && probe.point("KEEP_EVERY_BACKUP", "Keep every backup");
  view.first_run_choice = BackupStyle::Separate;
  ok = ok && probe.point("SAVE_AND_START", "Save preference and start");

  // Monitoring, the card with its count.
  view.first_run_open = false;
  view.monitor_running = true;
  view.monitor_elapsed_seconds = 1.0;
  view.status = StatusLine{"Monitor is running in the background.", true};
  ok = ok && probe.text("CHIP_WORD", "MONITORING");
  ok = ok && probe.text("SAVED_COUNT", "0 saved");
  ok = ok && probe.point("MONITOR_BUTTON", "###monitor-button");
  ok = ok && probe.point("WORLD_CARD", key_of(view.worlds[0].world_path));
  // Where any status line is drawn (its start; texts differ in length).
  ok = ok && probe.text("STATUS_LINE", "Monitor is running in the background.");

  // STOP while the world is played asks first.
  view.prompt = Prompt{"Stop watching?", "w is being played. Stop watching?", "Keep watching", "Stop watching"};
  ok = ok && probe.point("KEEP_WATCHING", "Keep watching");
  ok = ok && probe.point("STOP_WATCHING", "Stop watching");
  // A second close while a backup is being finished asks too.
  view.prompt = Prompt{"Stop the backup?", "The backup of w is not finished.", "Keep backing up", "Stop and close"};
  ok = ok && probe.point("KEEP_BACKING_UP", "Keep backing up");
  ok = ok && probe.point("STOP_AND_CLOSE", "Stop and close");
  view.prompt.reset();

  // The world selected with its two restore points (the first start's and a
  // session's), then the confirmation of the newest one.
  view.worlds = {probe.card(2)};
  view.selected_world = view.worlds[0].world_path;
  ok = ok && probe.point("RESTORE_BUTTON", "Restore");
  view.pending_restore = RestoreRequest{view.worlds[0].world_path / "point.ckp", view.worlds[0].world_path, "w"};
  ok = ok && probe.point("RESTORE_CONFIRM", "Restore backup");

  // After the restore: the safety backup beside the restore points, the
  // monitor watching again.
  view.pending_restore.reset();
  view.worlds = {probe.card(3)};
  view.status = StatusLine{"Backup restored to the original world.", true};
  ok = ok && probe.text("STATUS", "Backup restored to the original world.");

  // Off-site copies: the chip's status and buttons, the dialog's field and
  // buttons, and a world whose one restore point is off-site only.
  view.status.reset();
  view.worlds = {probe.card(0)};
  view.selected_world.reset();
  view.offsite_status = "Drive backup is off";
  ok = ok && probe.text("OFFSITE_STATUS", "Drive backup is off");
  ok = ok && probe.point("OFFSITE_BUTTON", "###offsite-settings");
  view.offsite_dialog_open = true;
  ok = ok && probe.point("OFFSITE_FIELD", "##offsite-target");
  ok = ok && probe.point("OFFSITE_SAVE", "###check-and-save");
  ok = ok && probe.point("OFFSITE_CLOSE", "Close");
  view.offsite_dialog_open = false;
  view.offsite_configured = true;
  view.offsite_status = "Uploaded 1 backup file(s)";
  ok = ok && probe.point("SYNC_NOW", "###sync-now");
  WorldCard offsite_only = probe.card(0);
  offsite_only.restore_points = {RestorePointRow{world_path_of(offsite_only) / "point.ckp", 5, true}};
  view.worlds = {offsite_only};
  view.selected_world = offsite_only.world_path;
  ok = ok && probe.point("OFFSITE_RESTORE_BUTTON", "Restore");
  return ok ? 0 : 1;
}

// The application's frame with the real dashboard in a headless ImGui
// context: what a person clicks reaches the state, and what the state holds
// is painted.
#include <gtest/gtest.h>

#include "storage/snapshot.hpp"
#include "tests/app/app_harness.hpp"
#include "tests/support/imgui/headless_imgui.hpp"
#include "ui/dashboard.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;

// Runs the real application against the real dashboard, with ImGui drawing into a headless
// context. A test starts the application through start_with_dashboard, clicks items by label, and
// then checks the state, the monitor thread and the painted text. Application frames go through
// drawer(), which has to run inside a HeadlessImGui frame. Clicks and text lookups let three
// frames pass first, so they see the outcome of the step before.
class DashboardFrameTest : public AppHarness {
 protected:
  // An empty restore function tests false and leaves the harness's own restore in place; the fake
  // dashboard is replaced in either case.
  void start_with_dashboard(std::optional<BackupMode> saved_style, app::RestoreFunction restore = {}) {
    auto real = services();
    real.draw_dashboard = [](const ui::DashboardView& view) { return ui::draw_dashboard(view); };
    if (restore) real.restore = std::move(restore);
    adopt(std::make_unique<app::Application>(facts(saved_style), mark_, banner_, std::move(real)));
  }
  // The input is captured by value, since the returned lambda runs after this call has ended.
  auto drawer(app::FrameInput input = {}) {
    return [this, input] { return app_->frame(input); };
  }
  void idle_frame() override { gui_.frame(drawer()); }
  void settle() { gui_.frames(3, drawer()); }
  void click(std::string_view label) {
    settle();
    const auto item = gui_.find(label);
    // A failed assertion returns from click() only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(item) << "no item labelled " << label;
    gui_.click(item->centre(), drawer());
    // Parks the mouse far outside the window, so that no item stays hovered in later frames.
    gui_.move_mouse(ImVec2(-1000.0f, -1000.0f));
  }
  bool painted(std::string_view text) {
    settle();
    return gui_.find_painted(text).has_value();
  }

  HeadlessImGui gui_;
};

TEST_F(DashboardFrameTest, FirstRunPickSaveAndTheMonitorRuns) {
  add_world("Clicked");
  start_with_dashboard(std::nullopt);
  EXPECT_TRUE(painted("Choose your backup style"));
  EXPECT_TRUE(painted("PAUSED"));
  EXPECT_TRUE(painted("1 found"));
  EXPECT_FALSE(monitor_thread_exists());

  click("##first-run-backup-style");
  click("Keep every backup");
  click("Save preference and start");
  EXPECT_FALSE(state().first_run_open);
  EXPECT_TRUE(monitor_thread_exists());
  EXPECT_EQ(load_settings().backup_mode, BackupMode::Separate);
  EXPECT_TRUE(painted("MONITORING"));
  EXPECT_TRUE(painted("Monitor is running in the background."));
  EXPECT_FALSE(painted("Choose your backup style"));
  // The first-run confirmation is silent.
  EXPECT_TRUE(sound_.plays.empty());
}

TEST_F(DashboardFrameTest, StopThenStartFromTheMonitorButton) {
  start_with_dashboard(BackupMode::Separate);
  click("■  STOP");
  // The thread may outlive the click, so frames run until it has ended.
  ASSERT_TRUE(frames_until([&] { return !monitor_thread_exists(); }));
  EXPECT_TRUE(painted("Monitor is stopped."));
  EXPECT_TRUE(painted("PAUSED"));
  click("▶  PLAY");
  EXPECT_TRUE(monitor_thread_exists());
  EXPECT_EQ(sound_.plays.size(), 2u);
}

TEST_F(DashboardFrameTest, ClosingDuringARestoreKeepsTheWindowWithRestoringOnTheButton) {
  const fs::path world = add_world("Held");
  auto point = create_snapshot(world, backups_, false, false);
  ASSERT_TRUE(point) << point.error().message;
  // Shared by the test and the restore function, so the gate lives as long as either still holds
  // it.
  auto gate = std::make_shared<Gate>();
  start_with_dashboard(BackupMode::Separate, [gate](const fs::path& restore_point, const fs::path& world_folder,
                                                    const fs::path& backup_folder, const RestoreOptions& options) {
    // Holds the restore before it touches the world, which keeps restore_running true for the
    // checks below.
    gate->wait();
    return restore_world(restore_point, world_folder, backup_folder, options);
  });
  // A card is found by its world's path.
  const std::u8string key = world.u8string();
  click(std::string(key.begin(), key.end()));
  click("Restore");
  click("Restore backup");
  ASSERT_TRUE(state().restore_running);
  EXPECT_TRUE(painted("Preparing the world for restore…"));

  EXPECT_EQ(gui_.frame(drawer(app::FrameInput{true})), app::FrameOutcome::KeepOpen);
  EXPECT_TRUE(painted("RESTORING…"));
  gate->open();
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  // This frame carries no close request: the one refused during the restore was remembered and is
  // honoured now.
  EXPECT_EQ(gui_.frame(drawer()), app::FrameOutcome::Close);
}

}  // namespace
}  // namespace ck::test

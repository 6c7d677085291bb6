// The application's frame with the real dashboard in a headless ImGui
// context: what a person clicks reaches the state, and what the state holds
// is painted.
#include <gtest/gtest.h>

#include "tests/app/app_harness.hpp"
#include "tests/support/imgui/headless_imgui.hpp"
#include "ui/dashboard.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;

class DashboardFrameTest : public AppHarness {
 protected:
  void start_with_dashboard(std::optional<BackupMode> saved_style, app::RestoreFunction restore = {}) {
    auto real = services();
    real.draw_dashboard = [](const ui::DashboardView& view) { return ui::draw_dashboard(view); };
    if (restore) real.restore = std::move(restore);
    app_ = std::make_unique<app::Application>(facts(saved_style), mark_, banner_, std::move(real));
  }
  auto drawer(app::FrameInput input = {}) {
    return [this, input] { return app_->frame(input); };
  }
  void settle() { gui_.frames(3, drawer()); }
  void click(std::string_view label) {
    settle();
    const auto item = gui_.find(label);
    ASSERT_TRUE(item) << "no item labelled " << label;
    gui_.click(item->centre(), drawer());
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
  ASSERT_TRUE(frames_until([&] {
    gui_.frame(drawer());
    return !monitor_thread_exists();
  }));
  EXPECT_TRUE(painted("Monitor is stopped."));
  EXPECT_TRUE(painted("PAUSED"));
  click("▶  PLAY");
  EXPECT_TRUE(monitor_thread_exists());
  EXPECT_EQ(sound_.plays.size(), 2u);
}

}  // namespace
}  // namespace ck::test

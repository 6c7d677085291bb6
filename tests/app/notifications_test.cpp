// When the notification sound plays: for exactly the dashboard's actions
// that confirm a click, before the action, and only with sound on.
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "tests/app/app_harness.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;

// One row of the table below. The actions are a function of the world's path because that path
// exists only once a test has called add_world, long after the table is built.
struct SoundCase {
  const char* name;
  std::function<ui::DashboardActions(const fs::path& world)> actions;
  std::size_t plays_with_sound_on;
};

class NotificationTest : public AppHarness, public ::testing::WithParamInterface<SoundCase> {};

// The rows with 0 matter as much as those with 1: they pin the actions that must stay silent. A
// local and a cloud restore carry the same request, yet only the local one plays.
const SoundCase kCases[] = {
    {"BackupStyleChosen",
     [](const fs::path&) { return ui::DashboardActions{.backup_style_chosen = ui::BackupStyle::Overwrite}; }, 1},
    {"WorldSelected", [](const fs::path& world) { return ui::DashboardActions{.world_selected = world}; }, 1},
    {"StopMonitor", [](const fs::path&) { return ui::DashboardActions{.stop_monitor = true}; }, 1},
    {"StartMonitor", [](const fs::path&) { return ui::DashboardActions{.start_monitor = true}; }, 1},
    {"RestoreRequested",
     [](const fs::path& world) {
       return ui::DashboardActions{.restore_requested = ui::RestoreRequest{world / "p.ckp", world, "W"}};
     },
     1},
    {"SoundTurnedOn", [](const fs::path&) { return ui::DashboardActions{.sound_toggled = true}; }, 1},
    {"SoundTurnedOff", [](const fs::path&) { return ui::DashboardActions{.sound_toggled = false}; }, 0},
    {"SelectionClosed", [](const fs::path&) { return ui::DashboardActions{.selection_closed = true}; }, 0},
    {"CloudRestoreRequested",
     [](const fs::path& world) {
       return ui::DashboardActions{.cloud_restore_requested = ui::RestoreRequest{world / "p.ckp", world, "W"}};
     },
     0},
    {"RestoreCancelled", [](const fs::path&) { return ui::DashboardActions{.restore_cancelled = true}; }, 0},
    {"Nothing", [](const fs::path&) { return ui::DashboardActions{}; }, 0},
};

// Runs each row twice, with sound on and then off, against a newly started application. One frame
// delivers the actions, and the plays recorded by then are counted.
TEST_P(NotificationTest, PlaysForExactlyTheListedActions) {
  const fs::path world = add_world("Sound");
  for (const bool sound_on : {true, false}) {
    SCOPED_TRACE(sound_on ? "sound on" : "sound off");
    auto startup = facts(BackupMode::Separate);
    startup.config.sound_enabled = sound_on;
    start(std::move(startup));
    // Anything recorded during startup is dropped, so the count covers just the frame below.
    sound_.plays.clear();
    frame(GetParam().actions(world));
    // Turning the sound on plays even when it was off before: that is its confirmation.
    const bool turns_sound_on = GetParam().actions(world).sound_toggled == std::optional<bool>(true);
    // With sound off, WorldSelected expects 0 but SoundTurnedOn still expects its 1;
    // SoundTurnedOff expects 0 in both rounds.
    const std::size_t expected = sound_on || turns_sound_on ? GetParam().plays_with_sound_on : 0;
    ASSERT_EQ(sound_.plays.size(), expected);
    // Both sides are pointers, so this asks for the same wave object, not one with equal content.
    for (const auto* played : sound_.plays) EXPECT_EQ(played, kWave);
    app_.reset();
  }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Actions, NotificationTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SoundTest : public AppHarness {};

TEST_F(SoundTest, ConfirmationsAndWorkerResultsAreSilent) {
  const fs::path world = add_world("Quiet");
  start(std::nullopt);
  frame(ui::DashboardActions{.first_run_choice_changed = ui::BackupStyle::Separate});
  frame(ui::DashboardActions{.first_run_confirmed = true});
  // Shows that the confirmation took effect, so the silence checked next is not that of an ignored
  // click.
  EXPECT_TRUE(state().monitor.has_value());
  EXPECT_TRUE(sound_.plays.empty());

  // A restore confirmed (it fails: the file does not exist) and its result.
  frame(ui::DashboardActions{.restore_requested = ui::RestoreRequest{world / "none.ckp", world, "Quiet"}});
  // The request itself plays once, as the RestoreRequested row expects; clearing leaves just the
  // confirmation and the result to be counted.
  sound_.plays.clear();
  frame(ui::DashboardActions{.restore_confirmed = true});
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  EXPECT_TRUE(sound_.plays.empty());
}

TEST_F(SoundTest, SoundSettingIsSavedAndAFailedSaveSaysSoAndStaysSilent) {
  start(BackupMode::Separate);
  frame(ui::DashboardActions{.sound_toggled = false});
  EXPECT_FALSE(load_settings().sound_enabled);
  frame();
  EXPECT_FALSE(dashboard_.last_view->sound_enabled);

  // The settings folder cannot be made under a regular file.
  write_file(dir_ / "blocked", "not a folder");
  env_.set("APPDATA", dir_ / "blocked");
  const auto status_before = state().status;
  sound_.plays.clear();
  frame(ui::DashboardActions{.sound_toggled = true});
  ASSERT_TRUE(state().status.has_value());
  // rfind with position 0 can match only at the start, so this is a prefix test. The size check
  // after it requires a reason behind the prefix.
  EXPECT_EQ(state().status->text.rfind("Could not save sound preference: ", 0), 0u) << state().status->text;
  EXPECT_GT(state().status->text.size(), std::string("Could not save sound preference: ").size());
  EXPECT_FALSE(state().status->positive);
  // The same action plays once when the save succeeds, so the sound confirms a saved setting, not
  // the click alone.
  EXPECT_TRUE(sound_.plays.empty());

  // APPDATA still points below the regular file, so this save fails too, under its own message.
  frame(ui::DashboardActions{.backup_style_chosen = ui::BackupStyle::Overwrite});
  EXPECT_EQ(state().status->text.rfind("Could not save preference: ", 0), 0u) << state().status->text;
  EXPECT_FALSE(state().status->positive);
}

}  // namespace
}  // namespace ck::test

// The whole dashboard driven through real ImGui frames: the pointer moves
// and clicks where the widgets are drawn, and the tests check what the
// dashboard reports and what it paints.
#include "ui/dashboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/imgui/headless_imgui.hpp"

namespace ck::ui {
namespace {

namespace fs = std::filesystem;

WorldCard world(const std::string& name, std::vector<RestorePointRow> points = {}) {
  return WorldCard{.world_path = fs::path("/games/saves") / name,
                   .name = name,
                   .secondary = "Official launcher",
                   .available = true,
                   .icon = nullptr,
                   .restore_points = std::move(points)};
}

// A card is found in the frame by its world path as UTF-8, not by the name it shows. The copy is
// needed because C++20 does not convert char8_t text to std::string.
std::string key_of(const WorldCard& card) {
  const std::u8string text = card.world_path.u8string();
  return std::string(text.begin(), text.end());
}

// Everything a frame reported, gathered over the frames of one click.
struct Reported {
  std::vector<DashboardActions> frames;
  // Takes a pointer to a member, so one helper can ask about whichever boolean action a test
  // names, in whichever frame of the click it was reported.
  [[nodiscard]] bool any(bool DashboardActions::*flag) const {
    return std::any_of(frames.begin(), frames.end(), [&](const DashboardActions& a) { return a.*flag; });
  }
  // The actions are listed by hand, so one added to DashboardActions must be added here too, or
  // tests that expect silence will not notice it.
  [[nodiscard]] bool nothing() const {
    return std::all_of(frames.begin(), frames.end(), [](const DashboardActions& a) {
      return !a.backup_style_chosen && !a.world_selected && !a.selection_closed && !a.stop_monitor &&
             !a.start_monitor && !a.restore_requested && !a.sound_toggled && !a.cloud_restore_requested &&
             !a.first_run_choice_changed && !a.first_run_confirmed && !a.restore_confirmed && !a.restore_cancelled;
    });
  }
  // Needs at least one gathered frame, as back() on an empty vector is undefined.
  [[nodiscard]] const DashboardActions& last() const { return frames.back(); }
};

// The fixture plays the application: a test sets `view`, frames are drawn from it, and the actions
// that come back are checked. Nothing here copies an action back into `view`, so a test that wants
// a click to have a lasting effect must change `view` itself.
class DashboardTest : public ::testing::Test {
 protected:
  DashboardTest() {
    view.system_text = "Linux \xC2\xB7 Local + Drive";
    view.game_folder_count = 2;
  }

  DashboardActions draw() { return draw_dashboard(view); }
  // The callback holds `this` rather than a copy of the view, so each frame shows the view as it
  // stands at that moment.
  auto drawer() {
    return [this] { return draw(); };
  }

  // Lets windows and popups appear and settle, then finds the item.
  test::FoundItem item(std::string_view label) {
    gui.frames(3, drawer());
    auto found = gui.find(label);
    if (!found) {
      ADD_FAILURE() << "no item labelled " << label;
      // The failure is recorded but the test goes on with an empty item, so a click after this
      // lands on that item's default centre.
      return {};
    }
    return *found;
  }

  Reported click(std::string_view label) { return click_at(item(label).centre()); }
  Reported click_at(ImVec2 at) {
    Reported reported{gui.click(at, drawer())};
    // Parks the pointer far outside the window, so that hovering over the last clicked widget does
    // not affect the following frames.
    gui.move_mouse(ImVec2(-1000.0f, -1000.0f));
    return reported;
  }

  // Looks for text that was drawn, whereas item() looks for a widget by its label.
  bool painted(std::string_view text) {
    gui.frames(3, drawer());
    return gui.find_painted(text).has_value();
  }

  test::HeadlessImGui gui;
  DashboardView view;
};

TEST_F(DashboardTest, MonitorTimeReadsZeroWithoutAStartAndCountsHoursPastADay) {
  view.monitor_elapsed_seconds.reset();
  EXPECT_TRUE(painted("00:00:00"));
  view.monitor_running = true;
  // 90061 seconds are 25 hours (90000), one minute and one second; the hours run on past 24
  // instead of wrapping to 01.
  view.monitor_elapsed_seconds = 90061.0;
  EXPECT_TRUE(painted("25:01:01"));
  EXPECT_TRUE(painted("MONITOR TIME"));
}

TEST_F(DashboardTest, MonitorButtonShowsEachStateAndAsksOnlyWhenItMay) {
  const struct {
    bool running, stopping, restoring;
    const char* label;
    bool starts, stops;
  } cases[] = {
      {true, true, false, "PAUSE\xE2\x80\xA6", false, false},
      {true, false, false, "\xE2\x96\xA0  STOP", false, true},
      {false, false, true, "RESTORING\xE2\x80\xA6", false, false},
      {false, false, false, "\xE2\x96\xB6  PLAY", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The first row has both flags set in the table, but the view gets running = false and
    // stopping = true, so a monitor that is stopping is not shown as running.
    view.monitor_running = c.running && !c.stopping;
    view.monitor_stopping = c.stopping;
    view.restore_running = c.restoring;
    // ImGui takes a widget's identity from the part after "###" alone, so the same search finds
    // the button while its visible text changes from state to state.
    const test::FoundItem button = item("###monitor-button");
    EXPECT_EQ(button.label, std::string(c.label) + "###monitor-button");
    EXPECT_NEAR(button.max.x - button.min.x, 100.0f, 0.5f);
    EXPECT_NEAR(button.max.y - button.min.y, 94.0f, 0.5f);
    EXPECT_TRUE(gui.find_painted(c.label)) << "label painted";
    const Reported reported = click_at(button.centre());
    // Both actions are checked in every state, so the busy states must report neither, and PLAY
    // and STOP must not report each other's action.
    EXPECT_EQ(reported.any(&DashboardActions::start_monitor), c.starts);
    EXPECT_EQ(reported.any(&DashboardActions::stop_monitor), c.stops);
  }
}

TEST_F(DashboardTest, PlayDoesNothingWhileTheFirstRunDialogIsOpen) {
  view.first_run_open = true;
  // The button is still drawn and found under the dialog; the click at its centre must simply have
  // no effect.
  const Reported reported = click("\xE2\x96\xB6  PLAY");
  EXPECT_FALSE(reported.any(&DashboardActions::start_monitor));
  EXPECT_TRUE(reported.nothing());
}

TEST_F(DashboardTest, OtherCardsFillTheColumnsAlternatelyWithoutTheSelectedWorld) {
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}) {
    view.worlds.push_back(world(name));
  }
  // Beta is selected, and it sits in the middle of the list, so the cards after it must close the
  // gap rather than leave a hole.
  view.selected_world = view.worlds[1].world_path;
  gui.frames(3, drawer());
  EXPECT_FALSE(gui.find(key_of(view.worlds[1]))) << "the selected world has no card";

  std::vector<test::FoundItem> cards;
  // Index 1, the selected world, is left out, so cards[1] belongs to worlds[2], which the click at
  // the end relies on.
  for (const std::size_t i : {0, 2, 3, 4}) {
    const auto card = gui.find(key_of(view.worlds[i]));
    ASSERT_TRUE(card) << view.worlds[i].name;
    cards.push_back(*card);
  }
  // Alpha | Gamma on the first row, Delta | Epsilon on the second.
  EXPECT_FLOAT_EQ(cards[0].min.x, cards[2].min.x);
  EXPECT_FLOAT_EQ(cards[1].min.x, cards[3].min.x);
  EXPECT_LT(cards[0].max.x, cards[1].min.x);
  EXPECT_FLOAT_EQ(cards[0].min.y, cards[1].min.y);
  EXPECT_FLOAT_EQ(cards[2].min.y, cards[3].min.y);
  // Rows start 138 apart: a card height of 126 and a gap of 12.
  EXPECT_FLOAT_EQ(cards[2].min.y - cards[0].min.y, 126.0f + 12.0f);
  EXPECT_FLOAT_EQ(cards[0].max.y - cards[0].min.y, 126.0f);
  EXPECT_FLOAT_EQ(cards[0].min.x, 28.0f) << "cards line up with the page inset";

  const Reported reported = click_at(cards[1].centre());
  EXPECT_EQ(reported.last().world_selected, view.worlds[2].world_path);
}

TEST_F(DashboardTest, SelectedWorldListsItsRestorePointsWithTheirAgesAndRestoresOne) {
  // Ages of 59 and 60 seconds stand on either side of the step from seconds to minutes.
  view.worlds.push_back(
      world("Alpha", {{fs::path("/backups/Alpha/a.ckp"), 59}, {fs::path("/backups/Alpha/b.ckp"), 60}}));
  view.worlds.push_back(world("Beta"));
  view.selected_world = view.worlds[0].world_path;
  EXPECT_TRUE(painted("Saved 59s ago"));
  EXPECT_TRUE(painted("Saved 1m ago"));
  EXPECT_TRUE(painted("RESTORE POINTS"));
  EXPECT_TRUE(painted("2 saved"));

  gui.frames(2, drawer());
  // Both rows have a button labelled "Restore", so a search by label could not tell them apart;
  // all are collected in the order items() lists them.
  std::vector<test::FoundItem> restores;
  for (const test::FoundItem& found : gui.items()) {
    if (found.label == "Restore") {
      restores.push_back(found);
    }
  }
  // This must stop the test when the count is wrong, since restores[1] is used next.
  ASSERT_EQ(restores.size(), 2u);
  const Reported reported = click_at(restores[1].centre());
  // An assertion rather than an expectation, because the optional is dereferenced on the following
  // line.
  ASSERT_TRUE(reported.last().restore_requested);
  // The request must carry the second row's backup together with the selected world's path and
  // name, so a mix-up of rows shows here.
  EXPECT_EQ(*reported.last().restore_requested,
            (RestoreRequest{fs::path("/backups/Alpha/b.ckp"), view.worlds[0].world_path, "Alpha"}));

  EXPECT_TRUE(click("Close").last().selection_closed);
}

TEST_F(DashboardTest, SelectedWorldWithoutRestorePointsSaysWhereTheFirstWillAppear) {
  view.worlds.push_back(world("Alpha"));
  view.selected_world = view.worlds[0].world_path;
  EXPECT_TRUE(painted("Your first backup will appear here after you finish a session."));
}

TEST_F(DashboardTest, EmptyCatalogueShowsTheEmptyState) {
  EXPECT_TRUE(painted("No worlds found yet"));
  EXPECT_TRUE(painted("0 found"));
}

TEST_F(DashboardTest, FirstRunButtonWaitsForAPickThenConfirms) {
  view.first_run_open = true;
  EXPECT_TRUE(painted("How should Cairnkeep keep your backups?"));
  EXPECT_TRUE(painted("Choose a backup style"));
  // The button must already be there while disabled: click() fails the test when it finds no such
  // item.
  EXPECT_TRUE(click("Save preference and start").nothing()) << "disabled before a pick";

  // Opens the list; the next click() draws three frames before searching, which gives the popup
  // time to appear.
  click("##first-run-backup-style");
  const Reported picked = click("Replace previous backup");
  EXPECT_EQ(picked.last().first_run_choice_changed, BackupStyle::Overwrite);

  // The dashboard only reported the pick. Until the view holds it, the description would not
  // change and the button would stay disabled.
  view.first_run_choice = BackupStyle::Overwrite;
  EXPECT_TRUE(painted("One current restore point per world."));
  EXPECT_TRUE(click("Save preference and start").last().first_run_confirmed);

  view.first_run_open = false;
  gui.frames(3, drawer());
  EXPECT_FALSE(gui.find("Save preference and start")) << "the dialog closes with the view";
}

TEST_F(DashboardTest, RestoreConfirmationCancelsOrConfirms) {
  view.worlds.push_back(world("Alpha", {{fs::path("/backups/Alpha/a.ckp"), 10}}));
  view.pending_restore = RestoreRequest{fs::path("/backups/Alpha/a.ckp"), view.worlds[0].world_path, "Alpha"};
  EXPECT_TRUE(painted("Restore Alpha from this backup?"));

  // Cancelling is only reported, and pending_restore stays set, so the dialog is still open for
  // the second click on "Restore backup".
  const Reported cancelled = click("Cancel");
  EXPECT_TRUE(cancelled.last().restore_cancelled);
  EXPECT_FALSE(cancelled.any(&DashboardActions::restore_confirmed));

  const Reported confirmed = click("Restore backup");
  EXPECT_TRUE(confirmed.last().restore_confirmed);
  EXPECT_FALSE(confirmed.any(&DashboardActions::restore_cancelled));

  // Clearing the request is what closes the dialog, and three frames let it go before the search.
  view.pending_restore.reset();
  gui.frames(3, drawer());
  EXPECT_FALSE(gui.find("Restore backup"));
}

TEST_F(DashboardTest, BackupStyleDropdownReportsANewStyle) {
  view.backup_style = BackupStyle::Separate;
  EXPECT_TRUE(painted("New dated restore point after each session."));
  click("##backup-style-dropdown");
  // The view still says Separate, so the new style can only have come from the reported action.
  EXPECT_EQ(click("Replace previous backup").last().backup_style_chosen, BackupStyle::Overwrite);
}

TEST_F(DashboardTest, SoundToggleReportsTheOppositeSetting) {
  view.sound_enabled = true;
  // The action carries the setting wanted, not a bare "clicked", so it is compared with a value:
  // false while sound is on, true while it is off. An empty optional would fail both checks.
  EXPECT_EQ(click("\xE2\x99\xAA SOUND ON").last().sound_toggled, false);
  view.sound_enabled = false;
  EXPECT_EQ(click("\xE2\x99\xAA SOUND OFF").last().sound_toggled, true);
}

TEST_F(DashboardTest, StatusLineShowsTheMessage) {
  view.worlds.push_back(world("Alpha"));
  view.status = StatusLine{"Backup restored to the original world.", true};
  EXPECT_TRUE(painted("Backup restored to the original world."));
}

}  // namespace
}  // namespace ck::ui

// The dashboard's texts and the monitor button's rules as plain functions.
#include "ui/dashboard_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ck::ui {
namespace {

// 90061 seconds is 25 × 3600 + 60 + 1, so the hours run past 24 instead of turning into days, and
// from 100 hours the field grows to three digits. 59.999 shows that fractions are cut off, not
// rounded up. Absent, negative and NaN times all read as zero.
TEST(MonitorTimeText, CountsWholeSecondsWithHoursUnwrapped) {
  const struct {
    std::optional<double> elapsed;
    const char* expected;
  } cases[] = {
      {std::nullopt, "00:00:00"},
      {0.0, "00:00:00"},
      {59.999, "00:00:59"},
      {3599.0, "00:59:59"},
      {90061.0, "25:01:01"},
      {360000.5, "100:00:00"},
      {-5.0, "00:00:00"},  // the clock went backwards
      {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor_time_text(c.elapsed), c.expected) << (c.elapsed ? *c.elapsed : -1.0);
  }
}

// The cases sit on both sides of each threshold and show that units round down: 3599 seconds is
// almost an hour but reads 59m. A negative age counts as zero, while an absent one has its own
// wording.
TEST(AgeText, SwitchesUnitAtEachThreshold) {
  const struct {
    std::optional<std::int64_t> age;
    const char* expected;
  } cases[] = {
      {0, "Saved 0s ago"},     {59, "Saved 59s ago"},
      {60, "Saved 1m ago"},    {3599, "Saved 59m ago"},
      {3600, "Saved 1h ago"},  {86399, "Saved 23h ago"},
      {86400, "Saved 1d ago"}, {864000, "Saved 10d ago"},
      {-30, "Saved 0s ago"},   {std::nullopt, "Saved at an unknown time"},
  };
  for (const auto& c : cases) {
    // An absent age prints as -1 on failure, a value no case in the table uses.
    EXPECT_EQ(age_text(c.age), c.expected) << (c.age ? *c.age : -1);
  }
}

TEST(MonitorButton, StateLabelFillAndClickRules) {
  const struct {
    bool running, stopping, restoring;
    MonitorButtonState state;
    const char* label;
    Rgba fill;
    MonitorRequest click;
  } cases[] = {
      // Stopping wins over running (the handle is kept while it stops).
      {true, true, false, MonitorButtonState::Stopping, "PAUSE\xE2\x80\xA6", palette::muted, MonitorRequest::None},
      {true, false, false, MonitorButtonState::Running, "\xE2\x96\xA0  STOP", palette::stop, MonitorRequest::Stop},
      {false, false, true, MonitorButtonState::Restoring, "RESTORING\xE2\x80\xA6", palette::muted,
       MonitorRequest::None},
      {false, false, false, MonitorButtonState::Idle, "\xE2\x96\xB6  PLAY", palette::play, MonitorRequest::Start},
  };
  for (const auto& c : cases) {
    // The state is worked out once and then drives the label, the fill and the click, as one
    // chain.
    const MonitorButtonState state = monitor_button_state(c.running, c.stopping, c.restoring);
    EXPECT_EQ(state, c.state) << c.label;
    EXPECT_EQ(monitor_button_label(state), c.label);
    EXPECT_EQ(monitor_button_fill(state), c.fill) << c.label;
    EXPECT_EQ(monitor_click(state, false), c.click) << c.label;
    // An open first-run dialog blocks the click in every state, even Idle, which would otherwise
    // ask for a start.
    EXPECT_EQ(monitor_click(state, true), MonitorRequest::None) << c.label << " with the first-run dialog open";
  }
}

TEST(DashboardTexts, Counts) {
  // C2 B7 is the UTF-8 form of the middle dot, U+00B7.
  EXPECT_EQ(game_folders_text(3), "3 game folders \xC2\xB7 checks every 2 seconds");
  EXPECT_EQ(found_text(0), "0 found");
  EXPECT_EQ(saved_count_text(12), "12 saved");
}

}  // namespace
}  // namespace ck::ui

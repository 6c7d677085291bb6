/*
 * Turns plain values into the strings, states and colours that the dashboard shows. For the
 * monitor button, monitor_button_state folds three flags into one state; the label, fill and click
 * functions then each map that state, so what the button shows and what a click does follow from
 * the same value. Nothing is kept between calls.
 */
#include "ui/dashboard_text.hpp"

#include <fmt/format.h>

#include <cmath>

namespace ck::ui {

std::string monitor_time_text(std::optional<double> elapsed_seconds) {
  std::int64_t seconds = 0;
  // The finite test must come before the cast, because converting NaN or infinity to an integer is
  // undefined behaviour.
  if (elapsed_seconds && std::isfinite(*elapsed_seconds) && *elapsed_seconds > 0.0) {
    seconds = static_cast<std::int64_t>(std::floor(*elapsed_seconds));
  }
  // For 3725.9 the floor is 3725: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, giving 01:02:05.
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

std::string age_text(std::optional<std::int64_t> age_seconds) {
  if (!age_seconds) {
    return "Saved at an unknown time";
  }
  const std::int64_t age = *age_seconds < 0 ? 0 : *age_seconds;
  constexpr std::int64_t minute = 60;
  constexpr std::int64_t hour = 60 * minute;
  constexpr std::int64_t day = 24 * hour;
  // The bounds rise, so the first one above the age picks the unit: 7199 is under a day and 7199 /
  // 3600 = 1, which reads "Saved 1h ago".
  if (age < minute) {
    return fmt::format("Saved {}s ago", age);
  }
  if (age < hour) {
    return fmt::format("Saved {}m ago", age / minute);
  }
  if (age < day) {
    return fmt::format("Saved {}h ago", age / hour);
  }
  return fmt::format("Saved {}d ago", age / day);
}

MonitorButtonState monitor_button_state(bool running, bool stopping, bool restoring) {
  if (stopping) {
    return MonitorButtonState::Stopping;
  }
  // Running is tested before restoring, so a running monitor keeps its STOP button during a
  // restore.
  if (running) {
    return MonitorButtonState::Running;
  }
  if (restoring) {
    return MonitorButtonState::Restoring;
  }
  return MonitorButtonState::Idle;
}

std::string_view monitor_button_label(MonitorButtonState state) {
  switch (state) {
    case MonitorButtonState::Stopping:
      return "PAUSE\xE2\x80\xA6";
    case MonitorButtonState::Running:
      return "\xE2\x96\xA0  STOP";
    case MonitorButtonState::Restoring:
      return "RESTORING\xE2\x80\xA6";
    case MonitorButtonState::Idle:
      break;
  }
  return "\xE2\x96\xB6  PLAY";
}

Rgba monitor_button_fill(MonitorButtonState state) {
  switch (state) {
    case MonitorButtonState::Running:
      return palette::stop;
    case MonitorButtonState::Idle:
      return palette::play;
    // These are the same two states in which monitor_click returns None.
    case MonitorButtonState::Stopping:
    case MonitorButtonState::Restoring:
      break;
  }
  return palette::muted;
}

MonitorRequest monitor_click(MonitorButtonState state, bool first_run_open) {
  if (first_run_open) {
    return MonitorRequest::None;
  }
  switch (state) {
    case MonitorButtonState::Running:
      return MonitorRequest::Stop;
    case MonitorButtonState::Idle:
      return MonitorRequest::Start;
    case MonitorButtonState::Stopping:
    case MonitorButtonState::Restoring:
      break;
  }
  return MonitorRequest::None;
}

std::string game_folders_text(std::size_t count) {
  return fmt::format("{} game folders \xC2\xB7 checks every 2 seconds", count);
}

std::string found_text(std::size_t count) {
  return fmt::format("{} found", count);
}

std::string saved_count_text(std::size_t count) {
  return fmt::format("{} saved", count);
}

}  // namespace ck::ui

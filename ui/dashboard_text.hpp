// The dashboard's texts and the monitor button's rules, as pure functions of
// plain values, so that they are tested without a window.
//
// No ImGui here. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/palette.hpp"

namespace ck::ui {

// "{:02}:{:02}:{:02}" of the whole seconds since the monitor started; hours
// run past 24. No start instant, a clock that went backwards or a value that
// is not a number all read 00:00:00.
[[nodiscard]] std::string monitor_time_text(std::optional<double> elapsed_seconds);

// "Saved {}s ago" below a minute, "Saved {}m ago" below an hour, "Saved {}h
// ago" below a day, "Saved {}d ago" beyond, each rounded down. A time in the
// future (the clock moved) reads as just saved; an unknown time says so.
[[nodiscard]] std::string age_text(std::optional<std::int64_t> age_seconds);

// The monitor button's state; the first that applies wins.
enum class MonitorButtonState { Stopping, Running, Restoring, Idle };
[[nodiscard]] MonitorButtonState monitor_button_state(bool running, bool stopping, bool restoring);
[[nodiscard]] std::string_view monitor_button_label(MonitorButtonState state);
[[nodiscard]] Rgba monitor_button_fill(MonitorButtonState state);

// What a click on the monitor button asks for: nothing while a stop or a
// restore is under way or while the first-run dialog is open; otherwise to
// stop a running monitor or to start a stopped one.
enum class MonitorRequest { None, Start, Stop };
[[nodiscard]] MonitorRequest monitor_click(MonitorButtonState state, bool first_run_open);

// "{} game folders · checks every 2 seconds".
[[nodiscard]] std::string game_folders_text(std::size_t count);
// "{} found" and "{} saved".
[[nodiscard]] std::string found_text(std::size_t count);
[[nodiscard]] std::string saved_count_text(std::size_t count);

// What a world's newest backup left out: "region is a link: it is not in
// the backups"; for several, "region and 2 more are links: they are not in
// the backups"; empty for none.
[[nodiscard]] std::string links_left_out_text(const std::vector<std::string>& links);

}  // namespace ck::ui

// The first-run dialog "Choose your backup style": shown as a modal window
// while the view says it is open; the combo "first-run-backup-style" reports
// the pick, and "Save preference and start" (enabled once a style is picked)
// reports the confirmation. The application closes the dialog, saves the
// preference and starts the monitor.
//
// Call once a frame inside the dashboard window, on the user-interface thread.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

inline constexpr const char* kFirstRunTitle = "Choose your backup style";

[[nodiscard]] DashboardActions draw_first_run_dialog(const DashboardView& view);

}  // namespace ck::ui

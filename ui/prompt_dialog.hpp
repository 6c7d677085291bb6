// The application's question (DashboardView::prompt) as a modal window:
// its title, its text, and two buttons at the right, the one that keeps
// things as they are and the one that goes ahead. Reports which was pressed;
// the application acts on it. Shown while the view holds a prompt.
//
// Call once a frame inside the dashboard window, on the user-interface thread.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

[[nodiscard]] DashboardActions draw_prompt_dialog(const DashboardView& view);

}  // namespace ck::ui

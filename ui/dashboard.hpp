// The whole dashboard in one call: the full-window page with its panels in
// order, the first-run dialog and the restore confirmation.
//
// Call once a frame between ImGui::NewFrame and ImGui::Render, on the
// user-interface thread, after install_fonts and install_style. It draws
// from the view alone and returns what the user did this frame; it decides
// nothing and touches no file or thread.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

// The page's inset on every side of the window.
inline constexpr float kPageInset = 28.0f;

[[nodiscard]] DashboardActions draw_dashboard(const DashboardView& view);

}  // namespace ck::ui

// The selected world's restore points: a raised panel with the world's name,
// availability and count, a "Close" button, the heading "RESTORE POINTS" and
// the scroll area "world-restore-points" with one row per restore point
// (its age and a "Restore" button).
//
// Runs inside the dashboard window on the user-interface thread, at the
// layout cursor; reports Close and the restore asked for this frame.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

// The selected world's card in the view, if the catalogue still has it.
[[nodiscard]] const WorldCard* selected_card(const DashboardView& view);

[[nodiscard]] DashboardActions draw_restore_points_panel(const WorldCard& world);

}  // namespace ck::ui

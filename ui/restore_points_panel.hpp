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

// The panel's list shows up to two and a half rows, fewer when `list_room`
// (the height the list may take) is smaller, but always at least one.
[[nodiscard]] DashboardActions draw_restore_points_panel(const WorldCard& world, float list_room);

// The panel's height less its list's.
inline constexpr float kRestorePanelChrome = 20.0f + 34.0f + 14.0f + 10.0f + 8.0f + 20.0f;

}  // namespace ck::ui

// The confirmation "Restore world backup?" for the pending restore: a modal
// window shown while the view holds a pending restore, reporting "Cancel"
// or "Restore backup". The application drops or starts the restore.
//
// Call once a frame inside the dashboard window, on the user-interface thread.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

inline constexpr const char* kRestoreDialogTitle = "Restore world backup?";

[[nodiscard]] DashboardActions draw_restore_dialog(const DashboardView& view);

}  // namespace ck::ui

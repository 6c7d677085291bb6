// The dialog "Off-site copies", opened from the status chip: where copies
// of the backup folder go (a folder: a second disk, a USB drive, a network
// share, a cloud client's folder; or an rclone remote as REMOTE:PATH), a
// field to type it, "Check and save" (the application writes a small file
// there before it keeps the setting, and says what it found), "Turn off"
// once one is set, and "Close".
//
// The field's text lives in the view (offsite_draft); each edit is reported
// as offsite_draft_changed, and Return in the field counts as "Check and
// save". Call once a frame inside the dashboard window, on the
// user-interface thread.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

inline constexpr const char* kOffsiteDialogTitle = "Off-site copies";

[[nodiscard]] DashboardActions draw_offsite_dialog(const DashboardView& view);

}  // namespace ck::ui

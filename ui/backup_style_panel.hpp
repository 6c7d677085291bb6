// The backup-style row of the dashboard (heading, the combo
// "backup-style-dropdown", the explanation of the current style) and the
// sound toggle of the brand row, plus the style names both dialogs share.
//
// Draw functions run inside the dashboard window on the user-interface
// thread, at the layout cursor, and report this frame's choice.
#pragma once

#include <string_view>

#include "ui/dashboard_view.hpp"

namespace ck::ui {

inline constexpr BackupStyle kBackupStyles[] = {BackupStyle::Separate, BackupStyle::Overwrite};

// "Keep every backup" / "Replace previous backup".
[[nodiscard]] std::string_view backup_style_name(BackupStyle style);

[[nodiscard]] DashboardActions draw_backup_style_row(const DashboardView& view);

// "♪ SOUND ON" / "♪ SOUND OFF"; a click reports the opposite setting.
[[nodiscard]] DashboardActions draw_sound_toggle(const DashboardView& view);
[[nodiscard]] float sound_toggle_width(const DashboardView& view);
[[nodiscard]] float sound_toggle_height();

}  // namespace ck::ui

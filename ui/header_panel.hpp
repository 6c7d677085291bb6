// The top of the dashboard: the brand row (mark, name, system note, sound
// toggle), the hero banner with the monitor panel and its one button, and
// the status chip (the monitor's state and, at its right, the off-site
// status with "Sync now" and the off-site settings).
//
// Each draws at the layout cursor from the view alone and reports this
// frame's clicks; call inside the dashboard window on the user-interface
// thread.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

inline constexpr float kBrandRowHeight = 48.0f;
inline constexpr float kBannerHeight = 166.0f;

[[nodiscard]] DashboardActions draw_brand_row(const DashboardView& view);
[[nodiscard]] DashboardActions draw_hero_banner(const DashboardView& view);
[[nodiscard]] DashboardActions draw_status_chip(const DashboardView& view);

}  // namespace ck::ui

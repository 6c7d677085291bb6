// The worlds of the catalogue: the header row ("WORLDS", "{} found"), the
// empty state, and the cards in two columns inside the scroll area
// "world-cards". The selected world's card is left out (its restore points
// show above the cards); the others fill the columns alternately from the
// left. A card lifts over 0.14 s while the pointer is on it; that animation
// lives in ImGui's per-window storage, not in the view.
//
// Draw functions run inside the dashboard window on the user-interface
// thread, at the layout cursor.
#pragma once

#include "ui/dashboard_view.hpp"

namespace ck::ui {

inline constexpr float kCardHeight = 126.0f;
inline constexpr float kCardGap = 12.0f;
inline constexpr float kCardHoverSeconds = 0.14f;

void draw_worlds_header(const DashboardView& view);
void draw_worlds_empty_state();
// The cards in a scroll area `height` pixels high across the available width.
[[nodiscard]] DashboardActions draw_world_cards(const DashboardView& view, float height);

}  // namespace ck::ui

/*
 * Draws the worlds section afresh each frame from a read-only DashboardView. draw_world_cards
 * computes a fixed slot per card, places an invisible button over it for hit testing, advances
 * that card's hover value t, and hands slot and t to paint_card, which only paints into the
 * window's draw list. The sole state carried between frames is t, held in the scroll area's ImGui
 * storage under an ID derived from the world's path. A click changes nothing here: it goes back to
 * the caller in DashboardActions.
 */
#include "ui/worlds_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui/dashboard_text.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_support/item_hooks.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kColumnGap = 12.0f;
constexpr float kCardRounding = 16.0f;
constexpr float kContentInset = 14.0f;
constexpr float kIconSize = 76.0f;
constexpr float kIconRounding = 11.0f;
// Also sizes the margins of the scroll area below, so raising it widens them along with the lift.
constexpr float kMaxLift = 4.0f;
// Room inside the scroll area for a lifted card's outline and its rise.
constexpr float kSideRoom = kMaxLift + 2.0f;
// Twice the lift because a card's top edge moves by the growth and the rise together: 8 pixels at
// full hover.
constexpr float kTopRoom = 2.0f * kMaxLift;

// The path as UTF-8 bytes in plain char, the form ImGui's ID functions take. It identifies the
// card from frame to frame, so two worlds with equal paths would share one button and one
// animation.
std::string key_of(const WorldCard& world) {
  const std::u8string text = world.world_path.u8string();
  return std::string(text.begin(), text.end());
}

// Moves t towards 1 while hovered and towards 0 otherwise, at a constant
// rate that crosses the whole range in kCardHoverSeconds.
float animate(float t, bool hovered) {
  // Scaled by frame time, so the duration doesn't depend on the frame rate: at 0.014 s a frame the
  // step is 0.1, and a full lift takes ten frames.
  const float step = ImGui::GetIO().DeltaTime / kCardHoverSeconds;
  return std::clamp(hovered ? t + step : t - step, 0.0f, 1.0f);
}

void paint_card(ImDrawList& list, const Rect& slot, const WorldCard& world, float t, bool hovered) {
  // At t = 0.5 the lift is 2, so the sides move out by 2 and the top goes up by 4.
  const float lift = kMaxLift * t;
  // Grown by the lift on every side and raised by it: the bottom edge stays.
  const Rect painted{ImVec2(slot.min.x - lift, slot.min.y - 2.0f * lift), ImVec2(slot.max.x + lift, slot.max.y)};
  // The colour follows hovered and switches at once, while the geometry follows t and eases.
  list.AddRectFilled(painted.min, painted.max, u32(hovered ? palette::card_hover : palette::card), kCardRounding);
  outline_outside(list, painted, palette::line, kCardRounding);

  // Taken from the slot, not the painted rectangle, so the content's centre line stays put while
  // the card lifts.
  const Rect inner{ImVec2(slot.min.x + kContentInset, slot.min.y + kContentInset),
                   ImVec2(slot.max.x - kContentInset, slot.max.y - kContentInset)};
  const float cy = inner.centre_y();

  // Grows from 76 to 79 pixels with its left edge fixed, which pushes the text column right by up
  // to 3.
  const float icon = kIconSize + 3.0f * t;
  const ImVec2 icon_min(inner.min.x, cy - icon * 0.5f);
  const ImVec2 icon_max(icon_min.x + icon, icon_min.y + icon);
  if (world.icon != nullptr) {
    list.AddImageRounded(world.icon, icon_min, icon_max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, kIconRounding);
  } else {
    list.AddRectFilled(icon_min, icon_max, u32(palette::raised), kIconRounding);
    constexpr std::string_view diamond = "\xE2\x97\x87";
    const ImVec2 extent = text_extent(diamond, text_size::placeholder_glyph);
    paint_text(list, ImVec2(icon_min.x + (icon - extent.x) * 0.5f, icon_min.y + (icon - extent.y) * 0.5f), diamond,
               text_size::placeholder_glyph, palette::accent);
  }

  // Measured before the text column, because its left edge limits the width of the name and the
  // secondary line.
  constexpr std::string_view chevron = "\xE2\x80\xBA";
  const ImVec2 chevron_extent = text_extent(chevron, text_size::chevron);
  const float chevron_x = inner.max.x - chevron_extent.x;
  paint_text_centred_y(list, chevron_x, cy, chevron, text_size::chevron, hovered ? palette::accent : palette::muted);

  // The text column, centred on the icon.
  const float name_size = text_size::world_name + t;
  // Must add up the same sizes and gaps as the steps of y below, or the column drifts off centre.
  const float column = name_size + 3.0f + text_size::secondary + 7.0f + text_size::secondary + 3.0f + text_size::small;
  const float x = icon_max.x + 7.0f;
  // Clamped because a narrow card can leave no room between icon and chevron.
  const float width = std::max(0.0f, chevron_x - 8.0f - x);
  float y = cy - column * 0.5f;
  paint_text_fitted(list, ImVec2(x, y), world.name, name_size, palette::text, width);
  y += name_size + 3.0f;
  paint_text_fitted(list, ImVec2(x, y), world.secondary, text_size::secondary, palette::muted, width);
  y += text_size::secondary + 7.0f;
  // What the backups miss comes before the world's presence.
  if (const std::string missed = links_left_out_text(world.links_left_out); !missed.empty()) {
    paint_text_fitted(list, ImVec2(x, y), missed, text_size::secondary, palette::error, width);
  } else {
    paint_text(list, ImVec2(x, y), world.available ? "World available" : "World missing", text_size::secondary,
               world.available ? palette::accent : palette::error);
  }
  y += text_size::secondary + 3.0f;
  paint_text(list, ImVec2(x, y), saved_count_text(world.restore_points.size()), text_size::small, palette::muted);
}

}  // namespace

void draw_worlds_header(const DashboardView& view) {
  const Rect row = reserve_row(text_size::body);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  constexpr std::string_view heading = "WORLDS";
  paint_text_centred_y(list, row.min.x, row.centre_y(), heading, text_size::body, palette::text);
  // Counts the selected world too, so with a selection the number is one higher than the cards
  // laid out below.
  paint_text_centred_y(list, row.min.x + text_extent(heading, text_size::body).x + 10.0f, row.centre_y(),
                       found_text(view.worlds.size()), text_size::secondary, palette::muted);
}

void draw_worlds_empty_state() {
  const FrameStyle style{.fill = palette::card,
                         .outline = std::nullopt,
                         .rounding = 15.0f,
                         .margin = ImVec2(22.0f, 22.0f),
                         .width = ImGui::GetContentRegionAvail().x};
  begin_frame(style);
  label("No worlds found yet", text_size::world_name, palette::text);
  label("Detected game folders are checked for saves automatically.", text_size::secondary, palette::muted);
  end_frame(style);
}

DashboardActions draw_world_cards(const DashboardView& view, float height) {
  DashboardActions actions;
  // The scroll area reaches past the page inset by the room a lifted card
  // needs, so that the cards themselves line up with the rest of the page.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float outer_width = ImGui::GetContentRegionAvail().x + 2.0f * kSideRoom;
  // Shifted up by kTopRoom while the height grows by the same amount, so the area's bottom edge
  // stays at origin.y + height.
  ImGui::SetCursorScreenPos(ImVec2(origin.x - kSideRoom, origin.y - kTopRoom));
  ImGui::BeginChild("world-cards", ImVec2(outer_width, height + kTopRoom), false);

  // Read inside the child window, so it already includes the scroll offset and the slots derived
  // from it move with scrolling.
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  const float content_width = ImGui::GetContentRegionAvail().x - 2.0f * kSideRoom;
  const float column_width = std::max(0.0f, (content_width - kColumnGap) * 0.5f);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // Must come after BeginChild: the storage belongs to the current window.
  ImGuiStorage& storage = *ImGui::GetStateStorage();

  std::size_t drawn = 0;
  for (const WorldCard& world : view.worlds) {
    // Skipped before drawn is incremented, so the selected world leaves no hole in the grid.
    if (view.selected_world && world.world_path == *view.selected_world) {
      continue;
    }
    // The fourth card has drawn = 3, which gives column 1, row 1.
    const std::size_t column = drawn % 2;
    const std::size_t row = drawn / 2;
    ++drawn;
    const ImVec2 slot_min(top_left.x + kSideRoom + static_cast<float>(column) * (column_width + kColumnGap),
                          top_left.y + kTopRoom + static_cast<float>(row) * (kCardHeight + kCardGap));
    const Rect slot{slot_min, ImVec2(slot_min.x + column_width, slot_min.y + kCardHeight)};
    // Cards scrolled out of view cost nothing.
    if (!ImGui::IsRectVisible(ImVec2(slot.min.x, slot.min.y - kTopRoom), slot.max)) {
      // The card is already counted in drawn, so it keeps its place and its share of the scroll
      // height. Its t stays as stored until it is visible again.
      continue;
    }
    const std::string key = key_of(world);
    // Scopes the button and hover IDs to this world, since both use the same literal names for
    // every card.
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetCursorScreenPos(slot.min);
    // Covers the unlifted slot, so the hit area doesn't change as the card moves under the
    // pointer.
    const bool clicked = ImGui::InvisibleButton("world-card", ImVec2(slot.width(), slot.height()));
    describe_last_item(key.c_str());
    const bool hovered = ImGui::IsItemHovered();
    // Used at once and not kept: a later insertion into the storage can move its entries and
    // invalidate the pointer.
    float* t = storage.GetFloatRef(ImGui::GetID("world-card-hover"), 0.0f);
    *t = animate(*t, hovered);
    paint_card(list, slot, world, *t, hovered);
    ImGui::PopID();
    if (clicked) {
      actions.world_selected = world.world_path;
    }
  }

  // The scroll area's content: every row of cards, drawn or not.
  const std::size_t rows = (drawn + 1) / 2;
  const float content_height = kTopRoom + static_cast<float>(rows) * (kCardHeight + kCardGap);
  // Back to the top, since the buttons moved the cursor; the dummy item then spans the full height
  // and sets the scroll range.
  ImGui::SetCursorScreenPos(top_left);
  ImGui::Dummy(ImVec2(1.0f, content_height));
  ImGui::EndChild();
  return actions;
}

}  // namespace ck::ui

// Small drawing helpers shared by the panels: palette colours in ImGui's
// forms, outlines inside or outside a rectangle, text at a size, exact
// vertical gaps, and framed groups (fill and outline behind content).
//
// Call from the user-interface thread inside a frame.
#pragma once

#include <imgui.h>

#include <optional>
#include <string_view>

#include "ui/palette.hpp"

namespace ck::ui {

[[nodiscard]] constexpr ImU32 u32(Rgba c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}
[[nodiscard]] inline ImVec4 vec4(Rgba c) {
  return ImVec4(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
                static_cast<float>(c.a) / 255.0f);
}

struct Rect {
  ImVec2 min;
  ImVec2 max;
  [[nodiscard]] float width() const { return max.x - min.x; }
  [[nodiscard]] float height() const { return max.y - min.y; }
  [[nodiscard]] float centre_y() const { return (min.y + max.y) * 0.5f; }
};

// Outlines: 1 px (or `thickness`) drawn wholly inside, or wholly outside, the rectangle.
void outline_inside(ImDrawList& list, const Rect& r, Rgba colour, float rounding, float thickness = 1.0f);
void outline_outside(ImDrawList& list, const Rect& r, Rgba colour, float rounding, float thickness = 1.0f);

// The size of `text` in the font baked for `size`.
[[nodiscard]] ImVec2 text_extent(std::string_view text, float size);
// Paints text with its top-left at `at`.
void paint_text(ImDrawList& list, ImVec2 at, std::string_view text, float size, Rgba colour);
// Paints text starting at x, its vertical centre at centre_y.
void paint_text_centred_y(ImDrawList& list, float x, float centre_y, std::string_view text, float size, Rgba colour);
// Paints text cut to max_width, ending in "…" when it had to be cut.
void paint_text_fitted(ImDrawList& list, ImVec2 at, std::string_view text, float size, Rgba colour, float max_width);

// Reserves a rectangle at the layout cursor (by default across the available
// width) for painting; it takes no clicks.
Rect reserve_row(float height, float width = 0.0f);

// A laid-out label at a size and colour.
void label(std::string_view text, float size, Rgba colour);

// Moves the layout so that the next item starts `pixels` below the bottom of
// the last one (ImGui would otherwise put its item spacing there).
void gap(float pixels);

// A framed group: content drawn between begin_frame and end_frame gets a
// fill and an outline behind it, grown by the margins. With a width, the
// frame spans it; otherwise it wraps the content. Frames do not nest within
// one window (they split the window's draw list).
struct FrameStyle {
  Rgba fill;
  std::optional<Rgba> outline;  // 1 px, inside; none for a plain fill
  float rounding = 0.0f;
  ImVec2 margin;       // inner margin: left/right, top/bottom
  float width = 0.0f;  // outer width; 0 fits the content
};
void begin_frame(const FrameStyle& style);
// Returns the frame's outer rectangle.
Rect end_frame(const FrameStyle& style);

}  // namespace ck::ui

/*
 * Paints text and outlines straight into an ImGui draw list, and adds a few items that do take
 * part in ImGui's layout. The paint functions and outlines leave the layout cursor alone, so
 * callers pair them with reserve_row to claim the space. begin_frame and end_frame must be called
 * in pairs in the same window with the same style: the first splits the draw list and the second
 * merges it again.
 */
#include "ui/paint.hpp"

#include <imgui_internal.h>

#include "ui/fonts.hpp"

namespace ck::ui {
namespace {

ImVec2 offset(ImVec2 p, float d) {
  return ImVec2(p.x + d, p.y + d);
}

}  // namespace

void outline_inside(ImDrawList& list, const Rect& r, Rgba colour, float rounding, float thickness) {
  const float half = thickness * 0.5f;
  list.AddRect(offset(r.min, half), offset(r.max, -half), u32(colour), rounding, 0, thickness);
}

// The corner radius grows with the rectangle, so the outline stays parallel to the rounded corner
// it surrounds.
void outline_outside(ImDrawList& list, const Rect& r, Rgba colour, float rounding, float thickness) {
  const float half = thickness * 0.5f;
  list.AddRect(offset(r.min, -half), offset(r.max, half), u32(colour), rounding + half, 0, thickness);
}

ImVec2 text_extent(std::string_view text, float size) {
  ImFont* f = font(size);
  // Without a font for this size the current one is measured, which is also what AddText falls
  // back to when given null.
  if (f == nullptr) {
    f = ImGui::GetFont();
  }
  return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void paint_text(ImDrawList& list, ImVec2 at, std::string_view text, float size, Rgba colour) {
  list.AddText(font(size), size, at, u32(colour), text.data(), text.data() + text.size());
}

void paint_text_centred_y(ImDrawList& list, float x, float centre_y, std::string_view text, float size, Rgba colour) {
  const ImVec2 extent = text_extent(text, size);
  // Rounded to a whole pixel vertically, so the glyphs are not blurred between two rows.
  paint_text(list, ImVec2(x, IM_ROUND(centre_y - extent.y * 0.5f)), text, size, colour);
}

void paint_text_fitted(ImDrawList& list, ImVec2 at, std::string_view text, float size, Rgba colour, float max_width) {
  if (text_extent(text, size).x <= max_width) {
    paint_text(list, at, text, size, colour);
    return;
  }
  static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
  ImFont* f = font(size);
  if (f == nullptr) {
    f = ImGui::GetFont();
  }
  // The ellipsis is paid for first: with max_width 100 and an ellipsis 8 wide, the text gets 92.
  // If no room is left, fits_until stays at the start and the ellipsis alone is drawn.
  const float room = max_width - text_extent(ellipsis, size).x;
  const char* fits_until = text.data();
  if (room > 0.0f) {
    f->CalcTextSizeA(size, room, 0.0f, text.data(), text.data() + text.size(), &fits_until);
  }
  // Never cut a UTF-8 sequence in two.
  while (fits_until > text.data() && (static_cast<unsigned char>(*fits_until) & 0xC0) == 0x80) {
    --fits_until;
  }
  list.AddText(f, size, at, u32(colour), text.data(), fits_until);
  const float cut_width = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), fits_until).x;
  paint_text(list, ImVec2(at.x + cut_width, at.y), ellipsis, size, colour);
}

Rect reserve_row(float height, float width) {
  // Taken before Dummy, which moves the cursor to the next line, past the item spacing.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  if (width <= 0.0f) {
    width = ImGui::GetContentRegionAvail().x;
  }
  ImGui::Dummy(ImVec2(width, height));
  return Rect{origin, ImVec2(origin.x + width, origin.y + height)};
}

void label(std::string_view text, float size, Rgba colour) {
  ImGui::PushFont(font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void gap(float pixels) {
  // ImGui has already added its item spacing after the last item, so that is taken back first:
  // with a spacing of 8, gap(5) moves the cursor up by 3.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + pixels);
}

void begin_frame(const FrameStyle& style) {
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.ChannelsSplit(2);
  // Content goes to channel 1, leaving channel 0 for the background, whose size is known only once
  // the content has been laid out.
  list.ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + style.margin.x, start.y + style.margin.y));
  ImGui::BeginGroup();
  if (style.width > 0.0f) {
    // Holds the group open to the frame's full inner width.
    ImGui::Dummy(ImVec2(style.width - 2.0f * style.margin.x, 0.0f));
    // Even a Dummy of no height advances the cursor by the item spacing; this puts the content
    // back at the top margin.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
  }
}

Rect end_frame(const FrameStyle& style) {
  ImGui::EndGroup();
  // Right after EndGroup the last item is the whole group, so its rectangle bounds all the
  // content.
  const ImVec2 content_min = ImGui::GetItemRectMin();
  const ImVec2 content_max = ImGui::GetItemRectMax();
  const Rect outer{ImVec2(content_min.x - style.margin.x, content_min.y - style.margin.y),
                   ImVec2(content_max.x + style.margin.x, content_max.y + style.margin.y)};
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.ChannelsSetCurrent(0);
  list.AddRectFilled(outer.min, outer.max, u32(style.fill), style.rounding);
  if (style.outline) {
    outline_inside(list, outer, *style.outline, style.rounding);
  }
  list.ChannelsMerge();
  // The frame takes its outer size in the layout.
  ImGui::SetCursorScreenPos(outer.min);
  // Laid out again from the outer corner, so that what follows clears the margins as well as the
  // content.
  ImGui::Dummy(ImVec2(outer.width(), outer.height()));
  return outer;
}

}  // namespace ck::ui

/*
 * Draws the three top strips of the dashboard, each from the view alone, and returns the clicks of
 * the frame. Each strip reserves its row through the layout, then paints text and shapes at
 * absolute positions inside that rectangle. Widgets placed inside a strip move the layout cursor,
 * so it is saved beforehand and put back afterwards; otherwise the next strip would start in the
 * wrong place.
 */
#include "ui/header_panel.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui/backup_style_panel.hpp"
#include "ui/dashboard_text.hpp"
#include "ui/fonts.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kMarkSize = 48.0f;
constexpr float kMarkRounding = 10.0f;
constexpr float kBrandNameSize = 18.0f;

// The middle 51 % of the banner image's height, stretched over the banner.
const ImVec2 kBannerUv0{0.0f, 0.245f};
const ImVec2 kBannerUv1{1.0f, 0.755f};

// Draws the shadow and the button in the given rectangle and writes a click into the caller's
// actions. It moves the layout cursor to r.min and leaves it moved, so the caller has to restore
// it.
void draw_monitor_button(const Rect& r, const DashboardView& view, DashboardActions& actions) {
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // A solid block 3 px below gives the button its depth.
  list.AddRectFilled(ImVec2(r.min.x, r.min.y + 3.0f), ImVec2(r.max.x, r.max.y + 3.0f), u32(palette::shadow), 0.0f);

  // Worked out once per frame and used for the fill, the label and the click, so a click acts on
  // the state that was drawn.
  const MonitorButtonState state =
      monitor_button_state(view.monitor_running, view.monitor_stopping, view.restore_running);
  const ImVec4 fill = vec4(monitor_button_fill(state));
  // Rest, hover and press share one fill, so the colour tells only the monitor's state. The five
  // colours and two style variables pushed here must match the pop counts below.
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(palette::text));
  ImGui::PushStyleColor(ImGuiCol_Border, vec4(palette::button_edge));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  ImGui::PushFont(font(text_size::monitor_button));

  ImGui::SetCursorScreenPos(r.min);
  // One id whatever the label says, so a press survives a change of state.
  const std::string button_label = std::string(monitor_button_label(state)) + "###monitor-button";
  const bool clicked = ImGui::Button(button_label.c_str(), ImVec2(r.width(), r.height()));

  ImGui::PopFont();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);

  if (clicked) {
    // start_monitor and stop_monitor are never both set, as one click maps to one request. With
    // the first-run dialog open the request is None, even though the button keeps its usual look.
    switch (monitor_click(state, view.first_run_open)) {
      case MonitorRequest::Start:
        actions.start_monitor = true;
        break;
      case MonitorRequest::Stop:
        actions.stop_monitor = true;
        break;
      case MonitorRequest::None:
        break;
    }
  }
}

}  // namespace

DashboardActions draw_brand_row(const DashboardView& view) {
  DashboardActions actions;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const Rect row = reserve_row(kBrandRowHeight);
  // Taken after the row is reserved and before the toggle moves the cursor; restoring it at the
  // end lets the next strip follow the row.
  const ImVec2 after_row = ImGui::GetCursorScreenPos();
  ImDrawList& list = *ImGui::GetWindowDrawList();

  const ImVec2 mark_max(origin.x + kMarkSize, origin.y + kMarkSize);
  if (view.mark != nullptr) {
    list.AddImageRounded(view.mark, origin, mark_max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, kMarkRounding);
  } else {
    list.AddRectFilled(origin, mark_max, u32(palette::raised), kMarkRounding);
  }

  // Name and subtitle, as one block centred on the mark.
  const float name_x = mark_max.x + 10.0f;
  // The block is 18 + 5 + 11 = 34 px high, so it starts 17 px above the row's centre, which is 7
  // px below the top of a 48 px row.
  const float block = kBrandNameSize + 5.0f + text_size::secondary;
  const float block_top = row.centre_y() - block * 0.5f;
  paint_text(list, ImVec2(name_x, block_top), "CAIRNKEEP", kBrandNameSize, palette::text);
  paint_text(list, ImVec2(name_x, block_top + kBrandNameSize + 5.0f), "Minecraft Java backups", text_size::secondary,
             palette::muted);

  // Right end, right to left: the sound toggle, then the system note.
  const float toggle_width = sound_toggle_width(view);
  const float toggle_height = sound_toggle_height();
  const ImVec2 toggle_at(row.max.x - toggle_width, row.centre_y() - toggle_height * 0.5f);
  ImGui::SetCursorScreenPos(toggle_at);
  // This assignment replaces the whole struct, so any action recorded earlier in this function
  // would be lost.
  actions = draw_sound_toggle(view);
  const float note_width = text_extent(view.system_text, text_size::secondary).x;
  // The note is right-aligned by subtracting its measured width, ending 14 px left of the toggle;
  // a longer note grows towards the brand name.
  paint_text_centred_y(list, toggle_at.x - 14.0f - note_width, row.centre_y(), view.system_text, text_size::secondary,
                       palette::muted);

  ImGui::SetCursorScreenPos(after_row);
  return actions;
}

DashboardActions draw_hero_banner(const DashboardView& view) {
  DashboardActions actions;
  // The banner only shows; it takes no clicks of its own.
  const Rect b = reserve_row(kBannerHeight);
  const ImVec2 after_banner = ImGui::GetCursorScreenPos();
  ImDrawList& list = *ImGui::GetWindowDrawList();

  // Without a texture the veil and the outline are still drawn, so the strip keeps its shape and
  // its text.
  if (view.banner != nullptr) {
    list.AddImage(view.banner, b.min, b.max, kBannerUv0, kBannerUv1, IM_COL32_WHITE);
  }
  list.AddRectFilled(b.min, b.max, u32(palette::banner_veil), 3.0f);
  outline_inside(list, b, palette::banner_line, 3.0f);

  paint_text(list, ImVec2(b.min.x + 26.0f, b.min.y + 28.0f), "CAIRNKEEP\nSECURE", text_size::wordmark, palette::text);
  paint_text(list, ImVec2(b.min.x + 27.0f, b.min.y + 85.0f), "AUTOMATIC BACKUPS \xC2\xB7 READY WHEN YOU NEED THEM",
             text_size::tagline, palette::tagline);

  // The monitor panel: 310 x 126 at the banner's right.
  const Rect p{ImVec2(b.max.x - 328.0f, b.min.y + 20.0f), ImVec2(b.max.x - 18.0f, b.max.y - 20.0f)};
  list.AddRectFilled(p.min, p.max, u32(palette::monitor_fill), 2.0f);
  outline_inside(list, p, palette::monitor_line, 2.0f);
  const float cy = p.centre_y();
  // The time sits 15 px above the panel's centre and its caption 12 px below, both as centre
  // lines, so changing a font size does not shift them.
  paint_text_centred_y(list, p.min.x + 16.0f, cy - 15.0f, monitor_time_text(view.monitor_elapsed_seconds),
                       text_size::monitor_time, palette::text);
  paint_text_centred_y(list, p.min.x + 16.0f, cy + 12.0f, "MONITOR TIME", text_size::caption, palette::muted);

  // The button is 118 - 18 = 100 px wide and, in the 126 px panel, 126 - 2 * 16 = 94 px high.
  const Rect button{ImVec2(p.max.x - 118.0f, p.min.y + 16.0f), ImVec2(p.max.x - 18.0f, p.max.y - 16.0f)};
  draw_monitor_button(button, view, actions);

  ImGui::SetCursorScreenPos(after_banner);
  return actions;
}

// A small button of the chip, 19 px tall and centred on its row, that takes
// no room in the layout (the chip keeps its height).
bool chip_button(const char* label, float right, float centre_y, float& width) {
  ImGui::PushFont(font(text_size::small));
  // The width goes back to the caller, clicked or not, since the next item to the left is placed
  // by it. CalcTextSize leaves out the part of the label after "##", and the 16 px are the 8 px of
  // padding on both sides.
  width = ImGui::CalcTextSize(label, nullptr, true).x + 16.0f;
  const ImVec2 before = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(right - width, centre_y - 9.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  const bool clicked = ImGui::Button(label, ImVec2(width, 19.0f));
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  ImGui::SetCursorScreenPos(before);
  return clicked;
}

// Fills the chip from both ends: the dot, state word and folder text run from the left, the
// buttons from the right, and the off-site status gets what remains between them. The status
// therefore has to come last, when both edges are known.
DashboardActions draw_status_chip(const DashboardView& view) {
  DashboardActions actions;
  const FrameStyle style{.fill = palette::card,
                         .outline = palette::line,
                         .rounding = 14.0f,
                         .margin = ImVec2(15.0f, 11.0f),
                         .width = ImGui::GetContentRegionAvail().x};
  begin_frame(style);
  // The row is narrower than the frame by the margin on both sides, 2 * 15 = 30 px.
  const Rect row = reserve_row(text_size::secondary, style.width - 2.0f * style.margin.x);
  ImDrawList& list = *ImGui::GetWindowDrawList();

  const bool running = view.monitor_running;
  const float dot_radius = 4.0f;
  list.AddCircleFilled(ImVec2(row.min.x + dot_radius, row.centre_y()), dot_radius,
                       u32(running ? palette::accent : palette::muted), 12);

  // A pending stop wins over running for the word, while the colour follows running alone. As the
  // view clears monitor_running during a stop, STOPPING appears muted.
  const char* word = view.monitor_stopping ? "STOPPING" : (running ? "MONITORING" : "PAUSED");
  const Rgba word_colour = running ? palette::accent : palette::muted;
  const float word_x = row.min.x + 2.0f * dot_radius + 8.0f;
  paint_text_centred_y(list, word_x, row.centre_y(), word, text_size::small, word_colour);
  const float folders_x = word_x + text_extent(word, text_size::small).x + 8.0f;
  paint_text_centred_y(list, folders_x, row.centre_y(), game_folders_text(view.game_folder_count), text_size::secondary,
                       palette::muted);

  // Right end, right to left: the off-site settings, "Sync now" once a
  // target is set, then the off-site status.
  float width = 0.0f;
  // The right edge still free. Each button drawn moves it left by its width and an 8 px gap; with
  // no target set, the status takes the place of "Sync now".
  float right = row.max.x;
  if (chip_button("Off-site\xE2\x80\xA6###offsite-settings", right, row.centre_y(), width)) {
    actions.offsite_dialog_opened = true;
  }
  right -= width + 8.0f;
  if (view.offsite_configured) {
    if (chip_button("Sync now###sync-now", right, row.centre_y(), width)) actions.sync_now = true;
    right -= width + 8.0f;
  }
  std::string status = view.offsite_status;
  // Appended before the text is measured, so the percentage counts towards the width.
  if (view.offsite_percent) status += fmt::format(" \xC2\xB7 {} %", *view.offsite_percent);
  // The colour hangs on the wording of the status, so changing that phrase where the status is
  // made must be matched here.
  const bool waiting = status.starts_with("Waiting to sync");
  const float folders_end = folders_x + text_extent(game_folders_text(view.game_folder_count), text_size::secondary).x;
  // With right at 700 and folders_end at 300, room is 700 - 4 - 300 - 16 = 380. A status 450 px
  // wide is then held to 380 and starts at 316, still 16 px clear of the folder text. On a narrow
  // window the room stops at zero instead of going negative.
  const float room = std::max(0.0f, right - 4.0f - folders_end - 16.0f);
  const float status_width = std::min(text_extent(status, text_size::small).x, room);
  paint_text_fitted(list,
                    ImVec2(right - 4.0f - status_width, row.centre_y() - text_extent("M", text_size::small).y * 0.5f),
                    status, text_size::small, waiting ? palette::error : palette::muted, room);
  end_frame(style);
  return actions;
}

}  // namespace ck::ui

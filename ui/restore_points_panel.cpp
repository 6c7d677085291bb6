/*
 * Finds the selected world's card and draws its restore points as a framed panel with a scrolling
 * list. Text is painted at computed positions over reserved rows, while the buttons are real ImGui
 * items placed on top, so the layout cursor is saved before and put back after each such detour.
 * The list is a child window that lays out only the rows in sight. A click on a row becomes one of
 * two requests, depending on whether the restore point is only off-site.
 */
#include "ui/restore_points_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/dashboard_text.hpp"
#include "ui/fonts.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kRowHeight = 28.0f;
// Two and a half rows: the half row says there is more, and the cards below
// keep room on the smallest window.
constexpr float kVisibleRows = 2.5f;

// Gives UTF-8 on every platform, which ImGui expects; path::string() would use the native narrow
// encoding on Windows.
std::string u8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string file_name_text(const std::filesystem::path& path) {
  const std::u8string text = path.filename().u8string();
  return std::string(text.begin(), text.end());
}

// One row: age, "Off-site" for a restore point only the off-site copy
// holds, and file name on the left, "Restore" at the right.
bool draw_row(const RestorePointRow& point, float width) {
  // Every row has a button labelled "Restore", so the file's full path tells their ids apart.
  const std::string key = u8_text(point.file);
  ImGui::PushID(key.data(), key.data() + key.size());
  const Rect row = reserve_row(kRowHeight, width);
  // Where the next row starts. The button below is placed by hand and would otherwise leave the
  // cursor at a different height, upsetting the even row step the clipper counts on.
  const ImVec2 after_row = ImGui::GetCursorScreenPos();
  // Rows lie in the list's child window, which has a draw list of its own, so the panel's cannot
  // be used here.
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const float button_width = 96.0f;
  const float button_x = row.max.x - button_width;

  const std::string age = age_text(point.age_seconds);
  paint_text_centred_y(list, row.min.x, row.centre_y(), age, text_size::dialog_subtitle, palette::text);
  // Names line up at 150 unless the age is too long: an age 120 wide keeps 150, one 160 wide moves
  // the name to 174.
  float name_x = row.min.x + std::max(150.0f, text_extent(age, text_size::dialog_subtitle).x + 14.0f);
  if (point.offsite) {
    // Only in the off-site copy: restoring it downloads it first.
    constexpr std::string_view mark = "Off-site";
    paint_text_centred_y(list, name_x, row.centre_y(), mark, text_size::small, palette::accent);
    name_x += text_extent(mark, text_size::small).x + 10.0f;
  }
  const float name_width = std::max(0.0f, button_x - 14.0f - name_x);
  // One fixed letter gives the line height, so the name itself need not be measured for it.
  const ImVec2 name_extent = text_extent("M", text_size::small);
  paint_text_fitted(list, ImVec2(name_x, row.centre_y() - name_extent.y * 0.5f), file_name_text(point.file),
                    text_size::small, palette::muted, name_width);

  ImGui::PushFont(font(text_size::secondary));
  ImGui::SetCursorScreenPos(ImVec2(button_x, row.centre_y() - 12.0f));
  const bool clicked = ImGui::Button("Restore", ImVec2(button_width, 24.0f));
  ImGui::PopFont();
  ImGui::SetCursorScreenPos(after_row);
  ImGui::PopID();
  return clicked;
}

}  // namespace

// The pointer goes into view.worlds and holds only as long as that vector is unchanged. Null means
// that nothing is selected or that no card has the selected path.
const WorldCard* selected_card(const DashboardView& view) {
  if (!view.selected_world) {
    return nullptr;
  }
  const auto found = std::find_if(view.worlds.begin(), view.worlds.end(),
                                  [&](const WorldCard& world) { return world.world_path == *view.selected_world; });
  return found == view.worlds.end() ? nullptr : &*found;
}

DashboardActions draw_restore_points_panel(const WorldCard& world, float list_room) {
  DashboardActions actions;
  const FrameStyle style{.fill = palette::raised,
                         .outline = palette::line_strong,
                         .rounding = 18.0f,
                         .margin = ImVec2(20.0f, 20.0f),
                         .width = ImGui::GetContentRegionAvail().x};
  const float inner_width = style.width - 2.0f * style.margin.x;
  begin_frame(style);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // Buttons one step lighter than the raised panel they sit on.
  ImGui::PushStyleColor(ImGuiCol_Button, vec4(palette::widget_hovered));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec4(palette::line_strong));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec4(palette::widget_active));

  // Header: the name over its availability and count, "Close" at the right.
  const Rect header = reserve_row(text_size::world_name + 6.0f + text_size::secondary, inner_width);
  const ImVec2 after_header = ImGui::GetCursorScreenPos();
  ImGui::PushFont(font(text_size::secondary));
  // No extra width is added here, so this matches the size ImGui gives a button that is passed
  // none.
  const float close_width = ImGui::CalcTextSize("Close").x + 2.0f * ImGui::GetStyle().FramePadding.x;
  ImGui::SetCursorScreenPos(ImVec2(header.max.x - close_width, header.centre_y() - ImGui::GetFrameHeight() * 0.5f));
  if (ImGui::Button("Close")) {
    actions.selection_closed = true;
  }
  ImGui::PopFont();
  paint_text_fitted(list, header.min, world.name, text_size::world_name, palette::text,
                    header.width() - close_width - 14.0f);
  const float second_y = header.min.y + text_size::world_name + 6.0f;
  const std::string_view availability = world.available ? "World available" : "World missing";
  paint_text(list, ImVec2(header.min.x, second_y), availability, text_size::secondary,
             world.available ? palette::accent : palette::error);
  paint_text(list, ImVec2(header.min.x + text_extent(availability, text_size::secondary).x + 12.0f, second_y + 0.5f),
             saved_count_text(world.restore_points.size()), text_size::small, palette::muted);
  // Back to below the header, since the "Close" button moved the cursor.
  ImGui::SetCursorScreenPos(after_header);

  gap(14.0f);
  label("RESTORE POINTS", text_size::small, palette::muted);
  gap(8.0f);

  if (world.restore_points.empty()) {
    label("Your first backup will appear here after you finish a session.", text_size::secondary, palette::muted);
  } else {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // As many rows as fit the room given, from one up to two and a half.
    const float fitting = std::max(1.0f, std::floor(2.0f * list_room / (kRowHeight + spacing)) * 0.5f);
    // fitting counts in half rows. With a row step of 28 + 8 = 36, a room of 60 gives floor(120 /
    // 36) / 2 = 1.5 rows, a room of 100 gives 2.5, and a room of 10 is raised to 1.
    const float shown = std::min(kVisibleRows, fitting);
    const float rows = std::min(static_cast<float>(world.restore_points.size()), shown);
    // A list that ends on a whole row drops the spacing after it: 2 rows take 72 - 8 = 64. One cut
    // at a half row keeps it: 2.5 rows take 90.
    const float height = rows * (kRowHeight + spacing) - (rows == shown && rows != std::floor(rows) ? 0.0f : spacing);
    ImGui::BeginChild("world-restore-points", ImVec2(inner_width, height), false);
    // Measured inside the child, where a scrollbar has already taken its share of the width.
    const float row_width = ImGui::GetContentRegionAvail().x;
    ImGuiListClipper clipper;
    // The step has to include the spacing, or the clipper would place later rows wrongly and
    // misjudge the scroll range.
    clipper.Begin(static_cast<int>(world.restore_points.size()), kRowHeight + spacing);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const RestorePointRow& point = world.restore_points[static_cast<std::size_t>(i)];
        if (draw_row(point, row_width)) {
          RestoreRequest request{point.file, world.world_path, world.name};
          if (point.offsite) {
            actions.cloud_restore_requested = std::move(request);
          } else {
            actions.restore_requested = std::move(request);
          }
        }
      }
    }
    // Called whatever BeginChild returned, as ImGui requires.
    ImGui::EndChild();
  }
  // Matches the three button colours pushed at the top; leaving one out would tint the buttons
  // drawn after the panel.
  ImGui::PopStyleColor(3);
  end_frame(style);
  return actions;
}

}  // namespace ck::ui

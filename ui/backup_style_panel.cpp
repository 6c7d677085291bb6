/*
 * Draws the dashboard's row for choosing how backups are kept and its sound button, as
 * immediate-mode ImGui widgets. The draw functions read the current settings from the view and
 * return a fresh record of what the user changed in this frame; no setting is stored or applied
 * here. The row places its parts by screen position and then puts the layout cursor back. The
 * sound button takes its size from the same functions that callers can use to make room for it.
 */
#include "ui/backup_style_panel.hpp"

#include <imgui.h>

#include "ui/fonts.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kComboWidth = 240.0f;
// Shared by the pushed font, the width and the height, so the measured button fits the drawn one.
constexpr float kToggleTextSize = text_size::secondary;

std::string_view explanation(BackupStyle style) {
  return style == BackupStyle::Separate ? "New dated restore point after each session."
                                        : "One current restore point per world.";
}

std::string_view sound_label(bool enabled) {
  return enabled ? "\xE2\x99\xAA SOUND ON" : "\xE2\x99\xAA SOUND OFF";
}

}  // namespace

std::string_view backup_style_name(BackupStyle style) {
  return style == BackupStyle::Separate ? "Keep every backup" : "Replace previous backup";
}

DashboardActions draw_backup_style_row(const DashboardView& view) {
  DashboardActions actions;
  ImGui::PushFont(font(text_size::body));
  const float height = ImGui::GetFrameHeight();
  const Rect row = reserve_row(height);
  // Saved before the cursor moves to the combo and restored at the end, so the next row starts
  // below this one.
  const ImVec2 after_row = ImGui::GetCursorScreenPos();
  ImDrawList& list = *ImGui::GetWindowDrawList();

  constexpr std::string_view heading = "BACKUP STYLE";
  paint_text_centred_y(list, row.min.x, row.centre_y(), heading, text_size::small, palette::muted);
  const float combo_x = row.min.x + text_extent(heading, text_size::small).x + 14.0f;

  ImGui::SetCursorScreenPos(ImVec2(combo_x, row.min.y));
  ImGui::SetNextItemWidth(kComboWidth);
  // ImGui needs a null-terminated string, which a string_view does not promise.
  const std::string preview(backup_style_name(view.backup_style));
  if (ImGui::BeginCombo("##backup-style-dropdown", preview.c_str())) {
    for (const BackupStyle style : kBackupStyles) {
      const std::string name(backup_style_name(style));
      // Picking the style already in force reports nothing.
      if (ImGui::Selectable(name.c_str(), style == view.backup_style) && style != view.backup_style) {
        actions.backup_style_chosen = style;
      }
    }
    // EndCombo may be called only when BeginCombo returned true.
    ImGui::EndCombo();
  }
  paint_text_centred_y(list, combo_x + kComboWidth + 14.0f, row.centre_y(), explanation(view.backup_style),
                       text_size::secondary, palette::muted);
  ImGui::PopFont();
  ImGui::SetCursorScreenPos(after_row);
  return actions;
}

float sound_toggle_width(const DashboardView& view) {
  return text_extent(sound_label(view.sound_enabled), kToggleTextSize).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

float sound_toggle_height() {
  return kToggleTextSize + 2.0f * ImGui::GetStyle().FramePadding.y;
}

DashboardActions draw_sound_toggle(const DashboardView& view) {
  DashboardActions actions;
  ImGui::PushFont(font(kToggleTextSize));
  // ImGui takes the widget's identity from "###" onwards, so it stays the same button when the
  // label changes between ON and OFF.
  const std::string button_label = std::string(sound_label(view.sound_enabled)) + "###sound-toggle";
  if (ImGui::Button(button_label.c_str(), ImVec2(sound_toggle_width(view), sound_toggle_height()))) {
    actions.sound_toggled = !view.sound_enabled;
  }
  ImGui::PopFont();
  return actions;
}

}  // namespace ck::ui

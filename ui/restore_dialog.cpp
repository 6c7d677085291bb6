/*
 * Asks for confirmation of the pending restore and reports the answer; nothing is restored here.
 * Neither button closes the window itself: it goes away once the caller has cleared
 * pending_restore in the view.
 */
#include "ui/restore_dialog.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/dialog_button.hpp"
#include "ui/fonts.hpp"
#include "ui/modal.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kContentWidth = 440.0f;

}  // namespace

DashboardActions draw_restore_dialog(const DashboardView& view) {
  DashboardActions actions;
  // Past this check pending_restore holds a value, since begin_modal returns false when its flag
  // is false.
  if (!begin_modal(kRestoreDialogTitle, view.pending_restore.has_value())) {
    return actions;
  }
  ImGui::Dummy(ImVec2(kContentWidth, 0.0f));
  gap(0.0f);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
  label(fmt::format("Restore {} from this backup?", view.pending_restore->label), text_size::dialog_title,
        palette::text);
  gap(8.0f);
  // Two sentences on two lines: the pixel font has no leading of its own.
  label("The current world is saved as a safety backup first.", text_size::dialog_subtitle, palette::muted);
  gap(5.0f);
  label("Minecraft must be closed on this world.", text_size::dialog_subtitle, palette::muted);
  ImGui::PopTextWrapPos();
  gap(18.0f);

  // The buttons at the right: Cancel, then the restore itself.
  ImGui::PushFont(font(text_size::body));
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const float cancel_width = ImGui::CalcTextSize("Cancel").x + 2.0f * padding.x + 20.0f;
  const float restore_width = 180.0f;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Pushes both buttons against the right edge. With "Cancel" 50 wide, padding 12 and spacing 10,
  // cancel_width is 94 and the cursor moves 440 - 94 - 10 - 180 = 156.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kContentWidth - cancel_width - spacing - restore_width);
  if (ImGui::Button("Cancel", ImVec2(cancel_width, 38.0f))) {
    actions.restore_cancelled = true;
  }
  ImGui::PopFont();
  ImGui::SameLine();
  if (primary_button("Restore backup", ImVec2(restore_width, 38.0f))) {
    actions.restore_confirmed = true;
  }
  end_modal();
  return actions;
}

}  // namespace ck::ui

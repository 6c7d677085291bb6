/*
 * Draws the off-site copies dialog from the view and returns what the user did in this frame as
 * DashboardActions; nothing is kept here between frames. The text field works on a temporary
 * buffer filled from the view's draft, and an edit goes back as an action, so the caller has to
 * put it into the view for the next frame. Return in the field and the save button lead to the
 * same submission.
 */
#include "ui/offsite_dialog.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "ui/dialog_button.hpp"
#include "ui/fonts.hpp"
#include "ui/modal.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kContentWidth = 560.0f;
constexpr std::size_t kFieldBytes = 1024;

}  // namespace

DashboardActions draw_offsite_dialog(const DashboardView& view) {
  DashboardActions actions;
  if (!begin_modal(kOffsiteDialogTitle, view.offsite_dialog_open)) return actions;
  // A zero-height item of the content width: the window sizes itself to its content, so this fixes
  // its width whatever the texts need.
  ImGui::Dummy(ImVec2(kContentWidth, 0.0f));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
  label("Where should copies of your backups go?", text_size::dialog_title, palette::text);
  gap(8.0f);
  // One sentence a line: the pixel font has no leading of its own.
  label("A second disk, a USB drive, a network share or a cloud client's folder: its path.", text_size::dialog_subtitle,
        palette::muted);
  gap(5.0f);
  label("Any cloud through rclone: the remote as REMOTE:PATH (set up with rclone config).", text_size::dialog_subtitle,
        palette::muted);
  gap(5.0f);
  label("After each backup only what the copy lacks is sent.", text_size::dialog_subtitle, palette::muted);
  gap(5.0f);
  label(
      fmt::format("A restore point that leaves this computer stays there for {} days.", view.offsite_delete_after_days),
      text_size::dialog_subtitle, palette::muted);
  ImGui::PopTextWrapPos();
  gap(14.0f);

  std::array<char, kFieldBytes> field{};
  // A draft longer than 1023 bytes is cut, which keeps the last byte of the zeroed buffer as the
  // terminator InputText needs.
  const std::size_t length = std::min(view.offsite_draft.size(), field.size() - 1);
  std::memcpy(field.data(), view.offsite_draft.data(), length);
  ImGui::PushFont(font(text_size::body));
  // Measured with the body font pushed, because CalcTextSize uses the current font.
  const float browse_width =
      ImGui::CalcTextSize("Browse\xE2\x80\xA6").x + 2.0f * ImGui::GetStyle().FramePadding.x + 16.0f;
  const float spacing_x = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(view.offsite_can_browse ? kContentWidth - browse_width - spacing_x : kContentWidth);
  // Focus goes to the field only while the draft is empty and no widget is active; asking in every
  // frame would take the keyboard from a button being pressed.
  if (!ImGui::IsAnyItemActive() && view.offsite_draft.empty()) ImGui::SetKeyboardFocusHere();
  // While a field is being edited ImGui keeps its own copy of the text and ignores the buffer. A
  // new generation number gives the field a new id, so a draft set from elsewhere shows up.
  ImGui::PushID(static_cast<int>(view.offsite_draft_generation));
  const bool entered = ImGui::InputTextWithHint("##offsite-target", view.offsite_hint.c_str(), field.data(),
                                                field.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopID();
  if (std::string_view(field.data()) != view.offsite_draft) actions.offsite_draft_changed = std::string(field.data());
  if (view.offsite_can_browse) {
    ImGui::SameLine();
    ImGui::BeginDisabled(view.offsite_browsing);
    if (ImGui::Button("Browse\xE2\x80\xA6###offsite-browse", ImVec2(browse_width, 0.0f))) actions.offsite_browse = true;
    ImGui::EndDisabled();
  }
  ImGui::PopFont();
  if (view.offsite_message) {
    gap(8.0f);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
    label(view.offsite_message->text, text_size::secondary,
          view.offsite_message->positive ? palette::accent : palette::error);
    ImGui::PopTextWrapPos();
  }
  gap(16.0f);

  // The buttons at the right: Turn off (once set), Close, then the check.
  ImGui::PushFont(font(text_size::body));
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float close_width = ImGui::CalcTextSize("Close").x + 2.0f * padding.x + 20.0f;
  const float off_width = ImGui::CalcTextSize("Turn off").x + 2.0f * padding.x + 20.0f;
  const float save_width = 180.0f;
  // With "Close" 40 wide, padding 12 and spacing 10, the button is 40 + 24 + 20 = 84 and the row
  // uses 84 + 10 + 180 = 274, so the cursor moves 560 - 274 = 286 to the right.
  const float used = close_width + spacing + save_width + (view.offsite_configured ? off_width + spacing : 0.0f);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kContentWidth - used);
  if (view.offsite_configured) {
    if (ImGui::Button("Turn off", ImVec2(off_width, 38.0f))) actions.offsite_turned_off = true;
    ImGui::SameLine();
  }
  if (ImGui::Button("Close", ImVec2(close_width, 38.0f))) actions.offsite_dialog_closed = true;
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::BeginDisabled(view.offsite_checking);
  // ImGui takes the id from "###" onwards, so the button stays the same widget when its label
  // changes.
  const bool save = primary_button(
      view.offsite_checking ? "Checking\xE2\x80\xA6###check-and-save" : "Check and save###check-and-save",
      ImVec2(save_width, 38.0f));
  ImGui::EndDisabled();
  // The field stays enabled during a check, so Return can still arrive then and is dropped here.
  if ((save || entered) && !view.offsite_checking) {
    actions.offsite_target_submitted = true;
    if (entered) actions.offsite_draft_changed = std::string(field.data());
  }
  end_modal();
  return actions;
}

}  // namespace ck::ui

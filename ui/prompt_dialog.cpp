/*
 * Shows the view's prompt in a modal and reports the button pressed as an action. The window
 * closes only when the view no longer holds a prompt, so the caller has to clear it after either
 * answer.
 */
#include "ui/prompt_dialog.hpp"

#include <imgui.h>

#include <string>

#include "ui/dialog_button.hpp"
#include "ui/fonts.hpp"
#include "ui/modal.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kContentWidth = 440.0f;

}  // namespace

DashboardActions draw_prompt_dialog(const DashboardView& view) {
  DashboardActions actions;
  // One window id whatever the question says.
  const std::string title = (view.prompt ? view.prompt->title : std::string()) + "###prompt";
  // begin_modal returns false whenever the prompt is empty, which is why the code below may
  // dereference it. The title then is just the id, enough to find and close the open popup.
  if (!begin_modal(title.c_str(), view.prompt.has_value())) return actions;
  ImGui::Dummy(ImVec2(kContentWidth, 0.0f));
  gap(0.0f);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kContentWidth);
  label(view.prompt->text, text_size::dialog_subtitle, palette::text);
  ImGui::PopTextWrapPos();
  gap(18.0f);

  ImGui::PushFont(font(text_size::body));
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const float keep_width = ImGui::CalcTextSize(view.prompt->keep_label.c_str()).x + 2.0f * padding.x + 20.0f;
  const float confirm_width = 180.0f;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kContentWidth - keep_width - spacing - confirm_width);
  if (ImGui::Button(view.prompt->keep_label.c_str(), ImVec2(keep_width, 38.0f))) actions.prompt_kept = true;
  ImGui::PopFont();
  ImGui::SameLine();
  if (primary_button(view.prompt->confirm_label.c_str(), ImVec2(confirm_width, 38.0f))) {
    actions.prompt_confirmed = true;
  }
  end_modal();
  return actions;
}

}  // namespace ck::ui

/*
 * Draws the dialogs' accent button by pushing a font, four colours and a rounding around one
 * ImGui::Button call and popping them all before returning.
 */
#include "ui/dialog_button.hpp"

#include <algorithm>

#include "ui/fonts.hpp"
#include "ui/paint.hpp"

namespace ck::ui {

bool primary_button(const char* label, ImVec2 min_size) {
  ImGui::PushFont(font(text_size::body));
  // Measured after the font is pushed, so the width fits the text as drawn; a long label widens
  // the button past min_size.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 size(std::max(min_size.x, text.x + 2.0f * padding.x), std::max(min_size.y, text.y + 2.0f * padding.y));
  ImGui::PushStyleColor(ImGuiCol_Button, vec4(palette::accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec4(Rgba{110, 226, 180}));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec4(Rgba{70, 190, 144}));
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(palette::page));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 9.0f);
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  ImGui::PopFont();
  return clicked;
}

}  // namespace ck::ui

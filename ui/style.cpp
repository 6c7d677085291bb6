// The dark style with the dashboard's colours, spacing and corner radii.
#include <imgui.h>

#include "ui/paint.hpp"
#include "ui/theme.hpp"

namespace ck::ui {

void install_style() {
  ImGuiStyle& style = ImGui::GetStyle();
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);

  // Spacing: item spacing, button padding, and the smallest interactive size
  // (the grab of a scrollbar or slider, and the scrollbar's width).
  style.ItemSpacing = ImVec2(10.0f, 8.0f);
  style.FramePadding = ImVec2(12.0f, 7.0f);
  style.GrabMinSize = 13.0f;
  style.ScrollbarSize = 13.0f;
  style.ItemInnerSpacing = ImVec2(8.0f, 6.0f);
  style.WindowPadding = ImVec2(20.0f, 18.0f);

  style.WindowRounding = 12.0f;
  style.PopupRounding = 8.0f;
  style.FrameRounding = 6.0f;
  style.GrabRounding = 6.0f;
  style.ScrollbarRounding = 6.0f;
  style.ChildRounding = 0.0f;
  style.WindowBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.ChildBorderSize = 0.0f;
  style.FrameBorderSize = 0.0f;
  style.WindowTitleAlign = ImVec2(0.0f, 0.5f);

  ImVec4* colours = style.Colors;
  auto set = [colours](ImGuiCol slot, Rgba colour) { colours[slot] = vec4(colour); };
  set(ImGuiCol_Text, palette::text);
  set(ImGuiCol_TextDisabled, palette::muted);
  // The dashboard area is a panel (page); dialogs and popups are windows (card).
  set(ImGuiCol_WindowBg, palette::page);
  set(ImGuiCol_PopupBg, palette::card);
  set(ImGuiCol_ChildBg, Rgba{0, 0, 0, 0});
  set(ImGuiCol_Border, palette::line);
  set(ImGuiCol_BorderShadow, Rgba{0, 0, 0, 0});
  // Interactive widgets: inactive, hovered and active backgrounds.
  set(ImGuiCol_Button, palette::raised);
  set(ImGuiCol_ButtonHovered, palette::widget_hovered);
  set(ImGuiCol_ButtonActive, palette::widget_active);
  set(ImGuiCol_FrameBg, palette::raised);
  set(ImGuiCol_FrameBgHovered, palette::widget_hovered);
  set(ImGuiCol_FrameBgActive, palette::widget_active);
  set(ImGuiCol_Header, palette::selection);
  set(ImGuiCol_HeaderHovered, palette::widget_hovered);
  set(ImGuiCol_HeaderActive, palette::widget_active);
  set(ImGuiCol_TextSelectedBg, palette::selection);
  set(ImGuiCol_TitleBg, palette::card);
  set(ImGuiCol_TitleBgActive, palette::card);
  set(ImGuiCol_TitleBgCollapsed, palette::card);
  set(ImGuiCol_MenuBarBg, palette::faint);
  set(ImGuiCol_ScrollbarBg, Rgba{0, 0, 0, 0});
  set(ImGuiCol_ScrollbarGrab, palette::line_strong);
  set(ImGuiCol_ScrollbarGrabHovered, palette::banner_line);
  set(ImGuiCol_ScrollbarGrabActive, palette::monitor_line);
  set(ImGuiCol_CheckMark, palette::accent);
  set(ImGuiCol_SliderGrab, palette::accent);
  set(ImGuiCol_SliderGrabActive, palette::accent);
  set(ImGuiCol_Separator, palette::line);
  set(ImGuiCol_NavHighlight, palette::accent);
  set(ImGuiCol_ModalWindowDimBg, Rgba{palette::extreme.r, palette::extreme.g, palette::extreme.b, 170});
}

}  // namespace ck::ui

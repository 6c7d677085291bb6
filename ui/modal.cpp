/*
 * Reconciles ImGui's own popup state with the caller's flag on each call, so the dialogs keep no
 * open or closed state themselves.
 */
#include "ui/modal.hpp"

#include <imgui.h>

#include "ui/fonts.hpp"

namespace ck::ui {

bool begin_modal(const char* title, bool shown) {
  if (shown && !ImGui::IsPopupOpen(title)) {
    ImGui::OpenPopup(title);
  }
  const ImGuiViewport& viewport = *ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport.GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushFont(font(text_size::body));
  const bool open = ImGui::BeginPopupModal(
      title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopFont();
  if (open && !shown) {
    // The application closed it (confirmed, cancelled or no longer pending).
    ImGui::CloseCurrentPopup();
    // The caller skips end_modal on false, so the popup begun above is ended here.
    ImGui::EndPopup();
    return false;
  }
  return open;
}

void end_modal() {
  ImGui::EndPopup();
}

}  // namespace ck::ui

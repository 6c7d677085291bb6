/*
 * Draws the first-run dialog from the view and reports what the user did in it. The picked style
 * lives with the application: a pick goes out in the actions, and the text and button follow it
 * once a later view carries it back. The dialog does not close itself on confirmation.
 */
#include "ui/first_run_dialog.hpp"

#include <imgui.h>

#include <string>

#include "ui/backup_style_panel.hpp"
#include "ui/dialog_button.hpp"
#include "ui/fonts.hpp"
#include "ui/modal.hpp"
#include "ui/paint.hpp"

namespace ck::ui {
namespace {

constexpr float kContentWidth = 440.0f;

std::string_view choice_explanation(const std::optional<BackupStyle>& choice) {
  if (!choice) {
    return "Choose how Cairnkeep should save each session.";
  }
  return *choice == BackupStyle::Separate ? "A dated restore point after each session."
                                          : "One current restore point per world.";
}

}  // namespace

DashboardActions draw_first_run_dialog(const DashboardView& view) {
  DashboardActions actions;
  // end_modal runs only when begin_modal returned true, so this early return must stay ahead of
  // all drawing.
  if (!begin_modal(kFirstRunTitle, view.first_run_open)) {
    return actions;
  }
  // Holds the content at its width.
  ImGui::Dummy(ImVec2(kContentWidth, 0.0f));
  gap(0.0f);
  label("How should Cairnkeep keep your backups?", text_size::dialog_title, palette::text);
  gap(8.0f);
  label("You can change this any time from the dashboard.", text_size::dialog_subtitle, palette::muted);
  gap(14.0f);

  ImGui::PushFont(font(text_size::body));
  ImGui::SetNextItemWidth(kContentWidth);
  const std::string preview(view.first_run_choice ? backup_style_name(*view.first_run_choice)
                                                  : "Choose a backup style");
  if (ImGui::BeginCombo("##first-run-backup-style", preview.c_str())) {
    for (const BackupStyle style : kBackupStyles) {
      const std::string name(backup_style_name(style));
      // An empty optional compares unequal to both styles, so no entry is highlighted before the
      // first pick.
      if (ImGui::Selectable(name.c_str(), view.first_run_choice == style)) {
        actions.first_run_choice_changed = style;
      }
    }
    ImGui::EndCombo();
  }
  ImGui::PopFont();
  gap(6.0f);
  label(choice_explanation(view.first_run_choice), text_size::secondary, palette::muted);
  gap(16.0f);

  ImGui::BeginDisabled(!view.first_run_choice);
  // The choice is tested again beside the click, so a confirmation is not reported without a
  // style.
  if (primary_button("Save preference and start") && view.first_run_choice) {
    actions.first_run_confirmed = true;
  }
  ImGui::EndDisabled();
  end_modal();
  return actions;
}

}  // namespace ck::ui

/*
 * Draws the whole page once per call and returns what the user asked for in that frame. Control
 * runs from the brand row down through the banner, status chip and backup style to the worlds area
 * and the status line, with the dialogs last. The panels read the same view, and their separate
 * actions are merged into one record. Height is shared out on the way: the status line's space is
 * set aside first, the restore panel gets a limited room, and the world cards take the rest.
 */
#include "ui/dashboard.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/backup_style_panel.hpp"
#include "ui/first_run_dialog.hpp"
#include "ui/fonts.hpp"
#include "ui/header_panel.hpp"
#include "ui/offsite_dialog.hpp"
#include "ui/paint.hpp"
#include "ui/prompt_dialog.hpp"
#include "ui/restore_dialog.hpp"
#include "ui/restore_points_panel.hpp"
#include "ui/worlds_panel.hpp"

namespace ck::ui {
namespace {

// An empty source leaves the target alone, so a later panel with nothing to report can't erase an
// earlier choice. If both are set, the later one wins.
template <typename T>
void take(std::optional<T>& into, std::optional<T>& from) {
  if (from) {
    into = std::move(from);
  }
}

// Panels report disjoint actions; this gathers them into one record.
void merge(DashboardActions& into, DashboardActions&& from) {
  // Optionals go through take and flags are combined with "or". A field that is not listed here is
  // lost on its way to the caller, so a new action needs its own line.
  take(into.backup_style_chosen, from.backup_style_chosen);
  take(into.world_selected, from.world_selected);
  into.selection_closed = into.selection_closed || from.selection_closed;
  into.stop_monitor = into.stop_monitor || from.stop_monitor;
  into.start_monitor = into.start_monitor || from.start_monitor;
  take(into.restore_requested, from.restore_requested);
  take(into.sound_toggled, from.sound_toggled);
  take(into.cloud_restore_requested, from.cloud_restore_requested);
  into.sync_now = into.sync_now || from.sync_now;
  into.offsite_dialog_opened = into.offsite_dialog_opened || from.offsite_dialog_opened;
  into.offsite_dialog_closed = into.offsite_dialog_closed || from.offsite_dialog_closed;
  take(into.offsite_draft_changed, from.offsite_draft_changed);
  into.offsite_target_submitted = into.offsite_target_submitted || from.offsite_target_submitted;
  into.offsite_turned_off = into.offsite_turned_off || from.offsite_turned_off;
  into.offsite_browse = into.offsite_browse || from.offsite_browse;
  take(into.first_run_choice_changed, from.first_run_choice_changed);
  into.first_run_confirmed = into.first_run_confirmed || from.first_run_confirmed;
  into.restore_confirmed = into.restore_confirmed || from.restore_confirmed;
  into.restore_cancelled = into.restore_cancelled || from.restore_cancelled;
  into.prompt_confirmed = into.prompt_confirmed || from.prompt_confirmed;
  into.prompt_kept = into.prompt_kept || from.prompt_kept;
}

// NoBringToFrontOnFocus keeps a click on the page from raising it above other windows, and
// NoScrollWithMouse keeps the wheel from shifting it.
constexpr ImGuiWindowFlags kPageFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

DashboardActions draw_dashboard(const DashboardView& view) {
  DashboardActions actions;
  const ImGuiViewport& viewport = *ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport.WorkPos);
  ImGui::SetNextWindowSize(viewport.WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPageInset, kPageInset));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##dashboard", nullptr, kPageFlags);
  // Begin has already taken these three values for the page, so popping them now gives windows
  // opened later their normal style.
  ImGui::PopStyleVar(3);
  ImGui::PushFont(font(text_size::body));

  merge(actions, draw_brand_row(view));
  gap(20.0f);
  merge(actions, draw_hero_banner(view));
  gap(20.0f);
  merge(actions, draw_status_chip(view));
  gap(20.0f + 16.0f);
  merge(actions, draw_backup_style_row(view));
  gap(19.0f);
  draw_worlds_header(view);
  gap(10.0f);

  // The status line keeps its place at the bottom; the cards take what is left.
  const float status_height = view.status ? 8.0f + text_size::secondary : 0.0f;
  if (view.worlds.empty()) {
    draw_worlds_empty_state();
  } else {
    // Without a selected card the panel is skipped and the cards get the full height.
    if (const WorldCard* selected = selected_card(view)) {
      // The list gives way first when the window is short, so that a row of
      // cards stays in sight.
      constexpr float kCardsKeep = 96.0f;
      // The 12 is the gap drawn after the panel. With 400 left and no status line, the list gets
      // 400 - 12 - 96 = 292, less the panel's chrome.
      const float room = ImGui::GetContentRegionAvail().y - status_height - 12.0f - kCardsKeep - kRestorePanelChrome;
      merge(actions, draw_restore_points_panel(*selected, room));
      gap(12.0f);
    }
    // The page's bottom inset is below the available region already.
    const float height = std::max(ImGui::GetContentRegionAvail().y - status_height, 1.0f);
    // The height is kept at 1 or more because ImGui commonly reads a zero or negative size as
    // "relative to the space left".
    merge(actions, draw_world_cards(view, height));
  }
  if (view.status) {
    // This gap and the text size below must add up to status_height, or the line no longer fits
    // the space kept for it.
    gap(8.0f);
    label(view.status->text, text_size::secondary, view.status->positive ? palette::accent : palette::error);
  }

  // The dialogs are drawn before PopFont and End, so they start with the body font and inside the
  // page's ID scope.
  merge(actions, draw_first_run_dialog(view));
  merge(actions, draw_restore_dialog(view));
  merge(actions, draw_offsite_dialog(view));
  merge(actions, draw_prompt_dialog(view));
  ImGui::PopFont();
  ImGui::End();
  return actions;
}

}  // namespace ck::ui

// Compiled into the ImGui library itself: ImGui's item hooks call these.
#include "ui/imgui_support/item_hooks.hpp"

#include <imgui_internal.h>

namespace ck::ui {
namespace {

// TestEngine is an untyped pointer, so this cast holds only while observe_items is what fills it.
ItemObserver* observer_of(ImGuiContext* context) {
  return static_cast<ItemObserver*>(context->TestEngine);
}

}  // namespace

void observe_items(ItemObserver* observer) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.TestEngine = observer;
  // ImGui tests this flag before calling the item hooks, so it has to change together with the
  // pointer.
  g.TestEngineHookItems = observer != nullptr;
}

void describe_last_item(const char* label) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // An id of 0 marks an item without an identity, which could not be matched to an item_added
  // call.
  if (ItemObserver* observer = observer_of(&g); observer != nullptr && g.LastItemData.ID != 0) {
    observer->item_labelled(g.LastItemData.ID, label);
  }
}

}  // namespace ck::ui

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* context, const ImRect& bb, ImGuiID id) {
  if (ck::ui::ItemObserver* observer = ck::ui::observer_of(context)) {
    observer->item_added(id, bb.Min, bb.Max);
  }
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* context, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
  if (ck::ui::ItemObserver* observer = ck::ui::observer_of(context); observer != nullptr && label != nullptr) {
    observer->item_labelled(id, label);
  }
}

// ImGui built with its hooks refers to this function and the one below, so both need a definition
// to link, though observers use neither.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) {
  return nullptr;
}

// Lets a test (or a tool) see every item Dear ImGui lays out: its id, its
// rectangle on the screen and, for labelled widgets, its label.
//
// ImGui is built with its item hooks compiled in; they cost one flag test per
// item and call nothing until an observer is installed in a context. The
// observer must outlive its installation. Call from the thread that drives
// the context, between frames.
#pragma once

#include <imgui.h>

namespace ck::ui {

class ItemObserver {
 public:
  virtual ~ItemObserver() = default;
  // Every item with an id, in layout order, before clipping.
  virtual void item_added(ImGuiID id, ImVec2 min, ImVec2 max) = 0;
  // The label of a widget just added (buttons, combos, selectables, and
  // what describe_last_item names).
  virtual void item_labelled(ImGuiID id, const char* label) = 0;
};

// Installs the observer in the current context; nullptr removes it.
void observe_items(ItemObserver* observer);

// Names the last item for the observer, for items that ImGui leaves without
// a label (invisible buttons). Does nothing while nobody observes.
void describe_last_item(const char* label);

}  // namespace ck::ui

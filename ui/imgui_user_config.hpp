// Our configuration of Dear ImGui, included by every ImGui source file.
//
// A failed ImGui assertion (a Begin without its End, a bad id stack, a font
// used before the atlas is built) throws ImGuiAssertion instead of aborting,
// so that in a test it fails the one test that misused ImGui, with the
// expression in its message.
//
// The item hooks are compiled in (ui/imgui_support/item_hooks.hpp): they stay idle
// until a test installs an observer, which then sees every item's rectangle
// and label.
#pragma once

#include <stdexcept>

namespace ck::ui {

class ImGuiAssertion : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace ck::ui

#define IM_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : throw ::ck::ui::ImGuiAssertion("ImGui assertion failed: " #expression))

#define IMGUI_ENABLE_TEST_ENGINE

// The primary button of the dashboard's dialogs: strong page-coloured label
// on the accent fill, corner radius 9, at least 220 x 38 unless asked
// smaller. Call inside a frame on the user-interface thread.
#pragma once

#include <imgui.h>

namespace ck::ui {

[[nodiscard]] bool primary_button(const char* label, ImVec2 min_size = ImVec2(220.0f, 38.0f));

}  // namespace ck::ui

// A modal window that follows the view: open while `shown` is true, closed
// as soon as it is not, centred in the display, sized to its content.
//
// begin_modal returns whether to draw the content this frame; end_modal
// closes what a true begin_modal opened. Call inside the dashboard window
// on the user-interface thread.
#pragma once

namespace ck::ui {

[[nodiscard]] bool begin_modal(const char* title, bool shown);
void end_modal();

}  // namespace ck::ui

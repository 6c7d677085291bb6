// What a window message means to the idle loop of the Win32 shell.
//
// Only input, size, focus, activation and paint messages wake a frame;
// everything else, timers above all (Wine's WM_SYSTIMER arrives every
// 400 ms), is left to the default handling without drawing. Mouse-button
// messages are told apart because the loop draws a frame after each one:
// Dear ImGui's Win32 backend keeps one state per button, so a press and its
// release handled in one batch would cancel out unseen. Pure; any thread.
#pragma once

#include <windows.h>

namespace ck::app {

enum class MessageKind { Ignored, Input, MouseButton, Wake, Close };

[[nodiscard]] MessageKind classify_message(UINT message);

}  // namespace ck::app

/*
 * Sorts a message by its number alone and keeps no state, so the window procedure and the message
 * pump can each classify the same message and get the same answer.
 */
#include "app/shell/win32/message_kind.hpp"

namespace ck::app {

MessageKind classify_message(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
      return MessageKind::MouseButton;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      return MessageKind::Input;
    case WM_SIZE:
    case WM_PAINT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_DISPLAYCHANGE:
      return MessageKind::Wake;
    // Kept apart from Wake because the shell must hold it back from the default handling, which
    // would destroy the window before a frame could decide.
    case WM_CLOSE:
      return MessageKind::Close;
    default:
      return MessageKind::Ignored;
  }
}

}  // namespace ck::app

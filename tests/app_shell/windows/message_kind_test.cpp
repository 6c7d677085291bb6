// Which window messages wake a frame of the Win32 shell. Timers above all
// must not: Wine sends WM_SYSTIMER every 400 ms, which would otherwise keep
// the dashboard drawing at rest.
#include "app/shell/win32/message_kind.hpp"

#include <gtest/gtest.h>

namespace ck::app {
namespace {

constexpr UINT kSystemTimer = 0x0118;  // WM_SYSTIMER, for the caret and Wine's own ticks

TEST(MessageKind, OnlyInputSizeFocusActivationAndPaintWakeAFrame) {
  const struct {
    UINT message;
    MessageKind kind;
  } cases[] = {
      {WM_LBUTTONDOWN, MessageKind::MouseButton},
      {WM_LBUTTONUP, MessageKind::MouseButton},
      {WM_RBUTTONDOWN, MessageKind::MouseButton},
      {WM_XBUTTONUP, MessageKind::MouseButton},
      {WM_MOUSEMOVE, MessageKind::Input},
      {WM_MOUSEWHEEL, MessageKind::Input},
      {WM_MOUSELEAVE, MessageKind::Input},
      {WM_KEYDOWN, MessageKind::Input},
      {WM_CHAR, MessageKind::Input},
      {WM_SIZE, MessageKind::Wake},
      {WM_PAINT, MessageKind::Wake},
      {WM_SETFOCUS, MessageKind::Wake},
      {WM_KILLFOCUS, MessageKind::Wake},
      {WM_ACTIVATE, MessageKind::Wake},
      {WM_CLOSE, MessageKind::Close},
      {WM_TIMER, MessageKind::Ignored},
      {kSystemTimer, MessageKind::Ignored},
      {WM_SETCURSOR, MessageKind::Ignored},
      {WM_NCHITTEST, MessageKind::Ignored},
      {WM_NCMOUSEMOVE, MessageKind::Ignored},
      {WM_MOVE, MessageKind::Ignored},
      {WM_USER, MessageKind::Ignored},
  };
  for (const auto& [message, kind] : cases) {
    EXPECT_EQ(classify_message(message), kind) << "message 0x" << std::hex << message;
  }
}

}  // namespace
}  // namespace ck::app

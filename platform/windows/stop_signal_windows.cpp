#include <windows.h>

#include <utility>

#include "platform/stop_signal.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

// Set once, before the handler is registered; read by the console's thread.
std::function<void()>* g_on_stop = nullptr;

BOOL WINAPI console_handler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (g_on_stop != nullptr) (*g_on_stop)();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Status install_stop_handler(std::function<void()> on_stop) {
  static std::function<void()> registered;
  registered = std::move(on_stop);
  g_on_stop = &registered;
  if (!SetConsoleCtrlHandler(console_handler, TRUE)) return fail(win::error_text(GetLastError()));
  return ok();
}

}  // namespace ck

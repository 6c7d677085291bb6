// Only a console is a terminal: _isatty would also say yes for the NUL
// device and other character devices, where progress lines must not go.
#include <windows.h>

#include "platform/terminal.hpp"

namespace ck {

bool stderr_is_terminal() {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool stderr_is_journal() {
  return false;
}

}  // namespace ck

#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>

#include "platform/windows/win_text.hpp"
#endif

namespace ck::app {

void fatal_error(std::string_view message) {
  std::fprintf(stderr, "cairnkeep: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
#if defined(_WIN32)
  // A Windows program with a window has no console: nobody reads stderr.
  const std::wstring text = win::utf8_to_utf16(message);
  MessageBoxW(nullptr, text.c_str(), L"Cairnkeep", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
#endif
  std::_Exit(EXIT_FAILURE);
}

}  // namespace ck::app

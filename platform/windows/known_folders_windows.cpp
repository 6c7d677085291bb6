// The environment primitives on Windows: wide-character variables, so that
// values are never squeezed through the ANSI code page. Reads come from the
// process environment block; _wputenv_s writes it and the C runtime's
// copies together, so every reader sees what a test sets.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/known_folders.hpp"
#include "platform/windows/win_text.hpp"

namespace fs = std::filesystem;

namespace ck {

OsFamily os_family() {
  return OsFamily::Windows;
}

std::optional<fs::path> environment_path(std::string_view name) {
  // The process environment block itself: the C runtime's wide copy of it
  // is, in a program started through a narrow main, converted back from the
  // ANSI code page and loses what that page cannot hold.
  const std::wstring wide = win::utf8_to_utf16(name);
  std::wstring value(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;  // unset or empty
    if (length < value.size()) {
      value.resize(length);
      return fs::path(std::move(value));
    }
    value.resize(length);  // the size needed, terminator included
  }
}

Status set_environment(std::string_view name, const fs::path& value) {
  const std::wstring wide = win::utf8_to_utf16(name);
  if (::_wputenv_s(wide.c_str(), value.c_str()) != 0) return fail("cannot set {}", name);
  return ok();
}

Status unset_environment(std::string_view name) {
  // An empty value removes the variable.
  const std::wstring wide = win::utf8_to_utf16(name);
  if (::_wputenv_s(wide.c_str(), L"") != 0) return fail("cannot unset {}", name);
  return ok();
}

fs::path temporary_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > buffer.size()) {
    buffer.resize(length);
    length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length > buffer.size()) return fs::path(L"C:\\Windows\\Temp");
  buffer.resize(length);
  // GetTempPathW ends the folder with a separator; keep one only for a root.
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return fs::path(buffer);
}

}  // namespace ck

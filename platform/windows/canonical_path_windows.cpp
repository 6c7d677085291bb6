// Canonical paths on Windows: the final path of an open handle, which
// resolves links and junctions and names the volume in the \\?\ form.
#include <windows.h>

#include <string>

#include "platform/canonical_path.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // Access 0 is enough to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS lets folders be opened
  // as well as files. The target has to exist.
  const HANDLE handle =
      ::CreateFileW(win::api_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win::error_text(::GetLastError()));
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), kFlags);
  // A buffer that is too small makes the call return the size it needs, terminator included;
  // success returns the length without it. A path of 300 characters gives 301 here, then 300 from
  // the second call.
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), kFlags);
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return fail(win::error_text(error));
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

}  // namespace ck

namespace ck {

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  std::filesystem::path plain = path;
  // The UNC form is tested first because the shorter prefix matches it too. \\?\UNC\srv\share
  // becomes \\srv\share, and \\?\C:\w becomes C:\w.
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    plain = std::filesystem::path(L"\\\\" + text.substr(8));
  } else if (text.starts_with(L"\\\\?\\")) {
    plain = std::filesystem::path(text.substr(4));
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(plain, error);
  return error ? plain : absolute;
}

// The text must already be absolute and use backslashes, since Windows does not resolve "." or "/"
// behind the prefix. \\srv\share becomes \\?\UNC\srv\share.
std::filesystem::path long_path_form(const std::filesystem::path& absolute) {
  const std::wstring& text = absolute.native();
  if (text.starts_with(L"\\\\?\\")) return absolute;
  if (text.starts_with(L"\\\\")) return std::filesystem::path(L"\\\\?\\UNC\\" + text.substr(2));
  return std::filesystem::path(L"\\\\?\\" + text);
}

}  // namespace ck

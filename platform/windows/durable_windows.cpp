// Durable publishing on Windows.
//
// MOVEFILE_WRITE_THROUGH makes MoveFileExW return only once the rename, the
// folder entry included, has been flushed to disk. Windows has no folder
// flush that an ordinary user may call (FlushFileBuffers on a folder needs a
// handle with write access, which only administrators get), and with the
// write-through rename none is needed: sync_directory only checks that the
// folder is there, so that callers see the same failures as on POSIX.
#include <windows.h>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/file_faults.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {

Status sync_file(const std::filesystem::path& path) {
  // FlushFileBuffers needs write access; the file is neither changed nor
  // truncated.
  if (auto fault = injected_fault(FileCall::Flush, path)) return fail(error_number_text(fault->error_number));
  const std::wstring name = win::api_path(path);
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win::error_text(GetLastError()));
  const bool flushed = FlushFileBuffers(handle) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!flushed) return fail(win::error_text(error));
  return ok();
}

Status sync_file_data(const std::filesystem::path& path) {
  return sync_file(path);
}

Status sync_directory(const std::filesystem::path& folder) {
  const std::filesystem::path target = folder.empty() ? std::filesystem::path(L".") : folder;
  if (auto fault = injected_fault(FileCall::FolderFlush, target)) return fail(error_number_text(fault->error_number));
  const std::wstring name = win::api_path(target);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(win::error_text(GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(win::error_text(ERROR_DIRECTORY));
  return ok();
}

Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto fault = injected_fault(FileCall::Rename, from)) return fail(error_number_text(fault->error_number));
  const std::wstring source = win::api_path(from);
  const std::wstring target = win::api_path(to);
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(win::error_text(GetLastError()));
  }
  return sync_directory(to.parent_path());
}

}  // namespace ck

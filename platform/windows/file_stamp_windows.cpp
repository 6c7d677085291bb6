/*
 * Takes a snapshot of a file's size, times and identity through one open handle, so that the
 * values all describe the same file even if its name is reused meanwhile.
 */
#include <windows.h>

#include "platform/file_stamp.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {

Result<FileStamp> file_stamp(const std::filesystem::path& path) {
  const std::wstring name = win::api_path(path);
  // Attributes only: no read access is needed, and sharing everything never
  // disturbs another program that has the file open.
  const HANDLE handle =
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win::error_text(GetLastError()));
  FILE_BASIC_INFO basic{};
  BY_HANDLE_FILE_INFORMATION info{};
  // Two queries are needed: the change time comes only from FileBasicInfo, the size, volume and
  // index from the other.
  const bool got = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
                   GetFileInformationByHandle(handle, &info) != 0;
  // Read before CloseHandle, which may replace it.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!got) return fail(win::error_text(error));
  FileStamp stamp;
  // The size arrives in two 32-bit halves: high 1 and low 5 make 4294967301.
  stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // FILETIME units of 100 ns.
  stamp.modified_ns = basic.LastWriteTime.QuadPart * 100;
  stamp.changed_ns = basic.ChangeTime.QuadPart * 100;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.file_id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return stamp;
}

}  // namespace ck

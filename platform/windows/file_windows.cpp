// File on Windows: a Win32 handle opened with full sharing, so that the game,
// an antivirus scanner or another Cairnkeep process can keep the file open
// (and even delete or rename it) while it is read.
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/file.hpp"
#include "platform/file_faults.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t value_of(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

// INVALID_HANDLE_VALUE, which is also the value of a default-built File.
constexpr std::intptr_t kClosed = -1;

std::unexpected<Error> last_error_failure() {
  return fail(win::error_text(GetLastError()));
}

// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kMaxIo = 1u << 30;

}  // namespace

std::string last_system_error_text() {
  return win::error_text(GetLastError());
}

Result<File> File::open(const std::filesystem::path& path, Mode mode) {
  if (auto fault = injected_fault(FileCall::Open, path)) return fail(error_number_text(fault->error_number));
  DWORD access = 0;
  DWORD disposition = 0;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case Mode::Read:
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
      flags |= FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case Mode::CreateTruncate:
      access = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Mode::Append:
      // Append-only access makes every write land at the current end.
      access = FILE_APPEND_DATA | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
  }
  const std::wstring name = win::api_path(path);
  const HANDLE handle = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error_failure();
  return File(value_of(handle));
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != kClosed) CloseHandle(handle_of(handle_));
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

File::~File() {
  if (handle_ != kClosed) CloseHandle(handle_of(handle_));
}

bool File::is_open() const {
  return handle_ != kClosed;
}

Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxIo));
  if (!ReadFile(handle_of(handle_), buffer.data(), wanted, &got, nullptr)) {
    // The writer of a pipe went away: that is the end of the data.
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_error_failure();
  }
  return static_cast<std::size_t>(got);
}

Result<std::size_t> File::read_full_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const std::uint64_t at = offset + total;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xffffffffu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const auto wanted = static_cast<DWORD>(std::min(buffer.size() - total, kMaxIo));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle_), buffer.data() + total, wanted, &got, &position)) {
      // Reading at or past the end of a file: no more data.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error_failure();
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

Status File::write_all(std::span<const std::uint8_t> bytes) {
  if (auto fault = injected_fault(FileCall::Write, {})) {
    // A short write is what a filling disk gives before it refuses outright.
    if (fault->short_write && bytes.size() > 1) {
      DWORD written = 0;
      (void)WriteFile(handle_of(handle_), bytes.data(), static_cast<DWORD>(std::min(bytes.size() / 2, kMaxIo)),
                      &written, nullptr);
    }
    return fail(error_number_text(fault->error_number));
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min(bytes.size(), kMaxIo));
    if (!WriteFile(handle_of(handle_), bytes.data(), piece, &written, nullptr)) return last_error_failure();
    if (written == 0) return fail(win::error_text(ERROR_WRITE_FAULT));
    bytes = bytes.subspan(written);
  }
  return ok();
}

Status File::sync() {
  if (auto fault = injected_fault(FileCall::Flush, {})) return fail(error_number_text(fault->error_number));
  if (!FlushFileBuffers(handle_of(handle_))) return last_error_failure();
  return ok();
}

Status File::sync_data() {
  return sync();
}

// Windows has no call that starts writeback without waiting for it.
void File::start_flush() {}

Result<std::uint64_t> File::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(handle_), &size)) return last_error_failure();
  return static_cast<std::uint64_t>(size.QuadPart);
}

Status File::close() {
  if (handle_ == kClosed) return ok();
  const HANDLE handle = handle_of(handle_);
  handle_ = kClosed;
  if (!CloseHandle(handle)) return last_error_failure();
  return ok();
}

}  // namespace ck

/*
 * Wraps one file descriptor in a File that owns it; a negative handle_ means there is none.
 * Opening, reading and writing retry when a signal interrupts them. The destructor drops any error
 * from closing, so a caller that needs to know calls close() itself.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file.hpp"
#include "platform/file_faults.hpp"

namespace ck {
namespace {

int fd_of(std::intptr_t handle) {
  return static_cast<int>(handle);
}

std::unexpected<Error> errno_failure() {
  // Reads errno, so it must run straight after the failed call.
  return fail(std::string(std::strerror(errno)));
}

}  // namespace

std::string last_system_error_text() {
  return std::strerror(errno);
}

Result<File> File::open(const std::filesystem::path& path, Mode mode) {
  if (auto fault = injected_fault(FileCall::Open, path)) return fail(error_number_text(fault->error_number));
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::CreateTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  int fd = -1;
  do {
    // The umask takes bits away from 0666, so with umask 022 a new file gets 0644.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno_failure();
  return File(fd);
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  // Leaves a single owner, so the descriptor is closed once.
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (handle_ >= 0) ::close(fd_of(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

bool File::is_open() const {
  return handle_ >= 0;
}

// May return fewer bytes than the buffer holds; 0 for a non-empty buffer means end of file.
Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
  while (true) {
    const ssize_t n = ::read(fd_of(handle_), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return errno_failure();
  }
}

// Uses pread, so the file position stays where it was. A count below the buffer size means the
// file ended: 10 bytes asked at offset 95 of a 100-byte file return 5.
Result<std::size_t> File::read_full_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t n =
        ::pread(fd_of(handle_), buffer.data() + total, buffer.size() - total, static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_failure();
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

Status File::write_all(std::span<const std::uint8_t> bytes) {
  // With short_write set, a 10-byte request puts 5 bytes in the file and still returns the error.
  if (auto fault = injected_fault(FileCall::Write, {})) {
    // A short write is what a filling disk gives before it refuses outright.
    if (fault->short_write && bytes.size() > 1) (void)::write(fd_of(handle_), bytes.data(), bytes.size() / 2);
    return fail(error_number_text(fault->error_number));
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_of(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_failure();
    }
    // The system may accept only part of the bytes; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return ok();
}

Status File::sync() {
  if (auto fault = injected_fault(FileCall::Flush, {})) return fail(error_number_text(fault->error_number));
  if (::fsync(fd_of(handle_)) != 0) return errno_failure();
  return ok();
}

Status File::sync_data() {
  if (auto fault = injected_fault(FileCall::Flush, {})) return fail(error_number_text(fault->error_number));
#if defined(__APPLE__)
  if (::fsync(fd_of(handle_)) != 0) return errno_failure();
#else
  // Skips metadata that is not needed to read the data back, such as the modification time.
  if (::fdatasync(fd_of(handle_)) != 0) return errno_failure();
#endif
  return ok();
}

// Starts writing dirty pages without waiting for them and ignores errors, so it does not replace
// sync(). Offset 0 with length 0 covers the whole file.
void File::start_flush() {
#if defined(__linux__)
  (void)::sync_file_range(fd_of(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Result<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) return errno_failure();
  return static_cast<std::uint64_t>(st.st_size);
}

Status File::close() {
  if (handle_ < 0) return ok();
  const int fd = fd_of(handle_);
  // Cleared before closing, so that even after an error the destructor does not close the same
  // number again.
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return errno_failure();
  return ok();
}

}  // namespace ck

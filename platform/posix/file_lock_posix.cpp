#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_lock.hpp"

namespace ck {
namespace {

enum class Wait { Block, Try };
enum class Outcome { Acquired, Busy, Failed };

// Locks the whole file for this open file description. Sets errno on failure.
Outcome lock_descriptor(int fd, Wait wait) {
#if defined(F_OFD_SETLK)
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = 0;
  request.l_len = 0;  // to the end, however long the file grows
  request.l_pid = 0;
  int rc = 0;
  do {
    rc = ::fcntl(fd, wait == Wait::Block ? F_OFD_SETLKW : F_OFD_SETLK, &request);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Outcome::Acquired;
  if (errno == EAGAIN || errno == EACCES) return Outcome::Busy;
  // Kernels without open-file-description locks answer EINVAL; flock has the
  // same per-open-file ownership.
  if (errno != EINVAL) return Outcome::Failed;
#endif
  int flock_rc = 0;
  do {
    flock_rc = ::flock(fd, LOCK_EX | (wait == Wait::Try ? LOCK_NB : 0));
  } while (flock_rc != 0 && errno == EINTR);
  if (flock_rc == 0) return Outcome::Acquired;
  return errno == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
}

Result<int> open_lock_file(const std::filesystem::path& lock_file) {
  int fd = -1;
  do {
    fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  return fd;
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file) {
  const int fd = CK_TRY(open_lock_file(lock_file));
  if (lock_descriptor(fd, Wait::Block) != Outcome::Acquired) {
    const int saved = errno;
    ::close(fd);
    return fail(std::string(std::strerror(saved)));
  }
  return FileLock(fd);
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& lock_file) {
  const int fd = CK_TRY(open_lock_file(lock_file));
  const Outcome outcome = lock_descriptor(fd, Wait::Try);
  if (outcome == Outcome::Acquired) return std::optional<FileLock>(FileLock(fd));
  const int saved = errno;
  ::close(fd);
  if (outcome == Outcome::Busy) return std::optional<FileLock>();
  return fail(std::string(std::strerror(saved)));
}

void FileLock::release() {
  if (handle_ == kNone) return;
  // Closing the only descriptor of the open file releases either kind of lock.
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

}  // namespace ck

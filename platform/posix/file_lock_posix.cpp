#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

int open_retrying(const std::filesystem::path& path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<int> open_lock_file(const std::filesystem::path& lock_file) {
  const int fd = open_retrying(lock_file, O_RDWR | O_CREAT);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  return fd;
}

// Whether another open file holds a lock on it, asked without taking one.
bool held_elsewhere(int fd) {
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;
#if defined(F_OFD_GETLK)
  if (::fcntl(fd, F_OFD_GETLK, &query) == 0) return query.l_type != F_UNLCK;
#endif
  query.l_type = F_WRLCK;
  query.l_pid = 0;
  return ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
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

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& lock_file, FileLockUse use) {
  const int fd = open_retrying(lock_file, O_RDWR | O_CREAT);
  if (fd < 0) {
    const int saved = errno;
    if (use == FileLockUse::Record && saved == EACCES) {
      // Another user's lock file that this one may only read.
      const int reader = open_retrying(lock_file, O_RDONLY);
      if (reader >= 0) {
        const bool held = held_elsewhere(reader);
        ::close(reader);
        if (held) return std::optional<FileLock>();
      }
    }
    return fail(std::string(std::strerror(saved)));
  }
  if (use == FileLockUse::Record) {
    // Readable and writable by every user, whatever the umask; only the
    // owner can change it, and a file that stays as it was is no failure.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 0777) != 0666) {
      (void)::fchmod(fd, 0666);
    }
  }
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

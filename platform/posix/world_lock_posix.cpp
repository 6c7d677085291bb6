#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/world_lock.hpp"

namespace ck {
namespace {

// Asks whether a write lock on byte 0 would conflict with a lock held by
// anyone; fills `query` with the conflicting lock, or F_UNLCK. Returns false
// when the kernel could not answer.
bool query_write_lock(int fd, struct flock& query) {
  const auto reset = [&query] {
    query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 1;
    query.l_pid = 0;
  };
#ifdef F_OFD_GETLK
  reset();
  if (::fcntl(fd, F_OFD_GETLK, &query) == 0) return true;
  // Kernels without open-file-description locks answer EINVAL.
  if (errno != EINVAL) return false;
#endif
  reset();
  return ::fcntl(fd, F_GETLK, &query) == 0;
}

}  // namespace

WorldLockState world_lock_state(const std::filesystem::path& session_lock) {
  int fd = -1;
  do {
    fd = ::open(session_lock.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return WorldLockState::Unknown;

  WorldLockState state = WorldLockState::Unknown;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    struct flock query {};
    if (query_write_lock(fd, query)) state = query.l_type == F_UNLCK ? WorldLockState::Free : WorldLockState::Held;
  }
  ::close(fd);
  return state;
}

}  // namespace ck

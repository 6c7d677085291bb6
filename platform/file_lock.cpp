// The parts of FileLock that are the same on every system; acquiring and
// releasing the lock are the system's own.
#include "platform/file_lock.hpp"

namespace ck {

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_), locked_byte_(other.locked_byte_) {
  other.handle_ = kNone;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    locked_byte_ = other.locked_byte_;
    other.handle_ = kNone;
  }
  return *this;
}

FileLock::~FileLock() {
  release();
}

}  // namespace ck

/*
 * Reads a file's size, times and identity into one FileStamp, following symbolic links. Both times
 * become whole nanoseconds since the Unix epoch.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_stamp.hpp"

namespace ck {
namespace {

std::int64_t nanoseconds(const struct timespec& time) {
  // Widened before multiplying, so the product is computed in 64 bits: 5 s and 7 ns give
  // 5000000007.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

Result<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(std::string(std::strerror(errno)));
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
#if defined(__APPLE__)
  stamp.modified_ns = nanoseconds(info.st_mtimespec);
  stamp.changed_ns = nanoseconds(info.st_ctimespec);
#else
  stamp.modified_ns = nanoseconds(info.st_mtim);
  stamp.changed_ns = nanoseconds(info.st_ctim);
#endif
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.file_id = static_cast<std::uint64_t>(info.st_ino);
  return stamp;
}

}  // namespace ck

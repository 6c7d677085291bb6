/*
 * Walks a folder one entry at a time. DirectoryReader::open wraps a directory stream in a State
 * that the reader owns, and next() advances that stream until it ends or fails. At that point the
 * stream is closed at once, so later calls return an empty optional, as does a reader that was
 * moved from.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/directory_reader.hpp"

namespace ck {
namespace {

std::unexpected<Error> errno_failure(int error) {
  return fail(std::string(std::strerror(error)));
}

}  // namespace

struct DirectoryReader::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
  void close() {
    if (dir != nullptr) ::closedir(dir);
    dir = nullptr;
  }
};

DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

Result<DirectoryReader> DirectoryReader::open(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_failure(errno);
  // On success the stream owns fd and closedir releases it; on failure fd is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return errno_failure(error);
  }
  auto state = std::make_unique<State>();
  state->dir = dir;
  return DirectoryReader(std::move(state));
}

Result<std::optional<DirectoryEntryInfo>> DirectoryReader::next() {
  if (!state_ || state_->dir == nullptr) return std::optional<DirectoryEntryInfo>{};
  while (true) {
    // readdir returns null both at the end and on failure and leaves errno alone at the end, so
    // only a zeroed errno tells the two apart.
    errno = 0;
    const dirent* item = ::readdir(state_->dir);
    if (item == nullptr) {
      // Copied first, because closing the stream may change errno.
      const int error = errno;
      state_->close();
      if (error != 0) return errno_failure(error);
      return std::optional<DirectoryEntryInfo>{};
    }
    const char* name = item->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;

    DirectoryEntryInfo entry{std::filesystem::path(name), EntryKind::Other};
    unsigned char type = item->d_type;
    // Some file systems do not fill in d_type. The lookup does not follow links, so a link is
    // reported as Link here too.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      // An entry that vanished or cannot be examined is skipped.
      if (::fstatat(::dirfd(state_->dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(info.st_mode)) type = DT_DIR;
      if (S_ISLNK(info.st_mode)) type = DT_LNK;
    }
    if (type == DT_DIR) entry.kind = EntryKind::Directory;
    if (type == DT_LNK) entry.kind = EntryKind::Link;
    return std::optional<DirectoryEntryInfo>(std::move(entry));
  }
}

}  // namespace ck

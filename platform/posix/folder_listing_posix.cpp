/*
 * Lists the subfolders of a folder, or its regular files whose names end in given suffixes. Both
 * functions loop over a Folder, which owns the directory stream and skips the two dot entries.
 * They check for an open error before the loop and a read error after it, and a read error
 * discards what was gathered so far. Links are followed, so a link counts as what it points to.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/folder_listing.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::unexpected<Error> errno_failure(int error) {
  return fail(std::string(std::strerror(error)));
}

// An open folder, closed on every path out.
class Folder {
 public:
  explicit Folder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
      // Taken before close can change it. The destructor finds dir_ null and has nothing to
      // release.
      error_ = errno;
      ::close(fd);
    }
  }
  ~Folder() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Must be 0 before next() or fd() is used, since dir_ is null otherwise.
  [[nodiscard]] int open_error() const { return error_; }
  [[nodiscard]] int fd() const { return ::dirfd(dir_); }

  // The next entry other than "." and ".."; nullptr at the end, with
  // read_error() telling whether the end came from a failure.
  const dirent* next() {
    while (true) {
      errno = 0;
      const dirent* item = ::readdir(dir_);
      if (item == nullptr) {
        // Is 0 at a normal end, because errno was cleared before the read.
        error_ = errno;
        return nullptr;
      }
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      return item;
    }
  }
  [[nodiscard]] int read_error() const { return error_; }

 private:
  DIR* dir_ = nullptr;
  int error_ = 0;
};

// The size test keeps the unsigned subtraction from wrapping. For "map.txt" and ".txt" the tail
// starts at 7 - 4 = 3 and matches. An empty suffix list matches nothing.
bool has_suffix(std::string_view name, std::span<const std::string_view> suffixes) {
  for (const std::string_view suffix : suffixes) {
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
  }
  return false;
}

fs::file_time_type file_time_of(const struct stat& info) {
  const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  const std::chrono::sys_time<std::chrono::nanoseconds> system_time(since_epoch);
  // The file clock may have another epoch and tick than the system clock, so the time is converted
  // and then cast to the file clock's duration.
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(system_time));
}

}  // namespace

Result<std::vector<fs::path>> list_folders(const fs::path& folder) {
  Folder listing(folder);
  if (listing.open_error() != 0) return errno_failure(listing.open_error());
  std::vector<fs::path> names;
  while (const dirent* item = listing.next()) {
    bool is_folder = item->d_type == DT_DIR;
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
      struct stat info {};
      // Flag 0 follows links. A broken link or a vanished entry fails the call and is left out.
      is_folder = ::fstatat(listing.fd(), item->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    // The name is copied here, as the entry may be overwritten by the next read.
    if (is_folder) names.emplace_back(item->d_name);
  }
  if (listing.read_error() != 0) return errno_failure(listing.read_error());
  return names;
}

Result<std::vector<ListedFile>> list_files(const fs::path& folder, std::span<const std::string_view> suffixes) {
  Folder listing(folder);
  if (listing.open_error() != 0) return errno_failure(listing.open_error());
  std::vector<ListedFile> files;
  while (const dirent* item = listing.next()) {
    // The cheap type and name tests come first, so fstatat runs only for likely matches.
    if (item->d_type != DT_REG && item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) continue;
    if (!has_suffix(item->d_name, suffixes)) continue;
    struct stat info {};
    // Settles the links and unknown types let through above, and drops entries that vanished
    // meanwhile.
    if (::fstatat(listing.fd(), item->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    ListedFile file;
    file.name = item->d_name;
    file.size = static_cast<std::uint64_t>(info.st_size);
    file.modified = file_time_of(info);
    files.push_back(std::move(file));
  }
  if (listing.read_error() != 0) return errno_failure(listing.read_error());
  return files;
}

}  // namespace ck

/*
 * Pushes file contents, folder entries and whole file systems out to storage, and reports failures
 * as a Status or Result. The folder, rename and file system calls first ask injected_fault, and
 * return its error without doing the work if there is one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/file_faults.hpp"

namespace ck {

Status sync_file(const std::filesystem::path& path) {
  // fsync on a read-only descriptor flushes the file's data on Linux and macOS.
  File file = CK_TRY(File::open(path, File::Mode::Read));
  CK_TRY(file.sync());
  return file.close();
}

Status sync_directory(const std::filesystem::path& folder) {
  // The parent path of a bare name such as "a.txt" is empty, which stands for the current folder.
  const std::filesystem::path target = folder.empty() ? std::filesystem::path(".") : folder;
  if (auto fault = injected_fault(FileCall::FolderFlush, target)) return fail(error_number_text(fault->error_number));
  const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int saved = errno;
  ::close(fd);
  // Some file systems cannot flush a folder; that is not a failure of ours.
  if (rc != 0 && saved != EINVAL && saved != ENOTSUP) return fail(std::string(std::strerror(saved)));
  return ok();
}

Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto fault = injected_fault(FileCall::Rename, from)) return fail(error_number_text(fault->error_number));
  if (std::rename(from.c_str(), to.c_str()) != 0) return fail(std::string(std::strerror(errno)));
  // The new name lives in the target's folder, so that folder is flushed as well. An error from
  // this step leaves the rename in place.
  return sync_directory(to.parent_path());
}

// True means the flush was done; false means the platform has no such call and nothing was
// flushed.
Result<bool> sync_file_system(const std::filesystem::path& path) {
#if defined(__linux__)
  if (auto fault = injected_fault(FileCall::Flush, path)) return fail(error_number_text(fault->error_number));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  const int rc = ::syncfs(fd);
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return fail(std::string(std::strerror(saved)));
  return true;
#else
  (void)path;
  return false;  // macOS has no per-file-system flush
#endif
}

}  // namespace ck

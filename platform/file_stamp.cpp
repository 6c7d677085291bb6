/*
 * Repeats a read until the stamps taken before and after it agree. A failed stamp or read ends the
 * loop at once; a changed stamp leads to another try.
 */
#include "platform/file_stamp.hpp"

#include "platform/path_text.hpp"

namespace ck {

bool changed_between(const FileStamp& before, const FileStamp& after) {
  return !(before == after);
}

Result<FileStamp> read_unchanged(const std::filesystem::path& path, const std::function<Status(int attempt)>& read) {
  const auto stamp = [&path]() -> Result<FileStamp> {
    auto taken = file_stamp(path);
    if (!taken) return fail("{}: {}", path_to_lossy_utf8(path), taken.error().message);
    return taken;
  };
  // With kChangedFileRetries at 3, attempt runs from 0 to 3, which makes four reads.
  for (int attempt = 0; attempt <= kChangedFileRetries; ++attempt) {
    const FileStamp before = CK_TRY(stamp());
    CK_TRY(read(attempt));
    const FileStamp after = CK_TRY(stamp());
    if (!changed_between(before, after)) return after;
  }
  return fail(ErrorKind::InUse, "{} kept changing while it was read ({} tries)", path_to_lossy_utf8(path),
              kChangedFileRetries + 1);
}

}  // namespace ck

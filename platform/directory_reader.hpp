// DirectoryReader: the entries of one folder, in the order the file system
// lists them, with each entry's kind as the listing reports it.
//
// The kind of an entry is that of the entry itself: a symbolic link, a
// junction or any other entry that stands for another name is a Link, never
// the folder it points to, so walkers can refuse to follow links without asking the system about
// each entry. "." and ".." are never returned.
//
// POSIX: opendir/readdir with the d_type of each entry; only where the file
// system leaves it unknown, fstatat(AT_SYMLINK_NOFOLLOW), and an
// entry it cannot examine is skipped. Windows side
// (platform/windows/): FindFirstFileExW (FindExInfoBasic,
// FIND_FIRST_EX_LARGE_FETCH) on `folder\*` in the \\?\ long-path form, then
// FindNextFileW; a reparse point whose tag is a name surrogate (symbolic
// link, junction) means Link, else FILE_ATTRIBUTE_DIRECTORY means Directory
// (a cloud client's placeholder folder is a Directory). Opening follows a link given as
// the folder itself. Failure messages are the system's text.
//
// A reader belongs to one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/result.hpp"

namespace ck {

enum class EntryKind { Directory, Link, Other };

struct DirectoryEntryInfo {
  std::filesystem::path name;  // the entry's own name, without the folder
  EntryKind kind = EntryKind::Other;
};

class DirectoryReader {
 public:
  [[nodiscard]] static Result<DirectoryReader> open(const std::filesystem::path& folder);

  DirectoryReader(DirectoryReader&&) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) noexcept;
  ~DirectoryReader();

  // The next entry, or nothing at the end of the folder. After a failure
  // the reader is at its end.
  [[nodiscard]] Result<std::optional<DirectoryEntryInfo>> next();

 private:
  struct State;
  explicit DirectoryReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ck

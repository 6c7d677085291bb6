/*
 * Lists one folder without going into its subfolders: list_folders gives the bare names of the
 * subfolders, list_files the files with a wanted ending, with size and time. Both loop over a
 * Search, which opens the folder and hands out one directory record at a time, in the order
 * Windows delivers them. Ordinary entries are answered from the record alone, with no further
 * system call; reparse points such as symbolic links are looked up through std::filesystem.
 */
#include <windows.h>

#include <chrono>
#include <string>

#include "platform/folder_listing.hpp"
#include "platform/windows/win_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A search handle of FindFirstFileExW, closed on every path out.
class Search {
 public:
  explicit Search(const fs::path& folder) {
    const std::wstring pattern = win::api_path(folder) + L"\\*";
    // FindExInfoBasic leaves out the short 8.3 names, which are not used here. This call already
    // puts the first record into data_.
    handle_ = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch, nullptr,
                               FIND_FIRST_EX_LARGE_FETCH);
    if (handle_ == INVALID_HANDLE_VALUE) error_ = GetLastError();
  }
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // The system's error when the folder could not be opened; an empty
  // search (no entry at all) is not an error.
  [[nodiscard]] DWORD open_error() const { return error_ == ERROR_FILE_NOT_FOUND ? 0 : error_; }

  // The next record other than "." and ".."; nullptr at the end, with
  // read_error() telling whether the end came from a failure.
  const WIN32_FIND_DATAW* next() {
    while (handle_ != INVALID_HANDLE_VALUE) {
      // The constructor fetched the first record, so the first pass must not advance; without this
      // flag that entry would be lost.
      if (started_) {
        if (!FindNextFileW(handle_, &data_)) {
          const DWORD error = GetLastError();
          if (error != ERROR_NO_MORE_FILES) error_ = error;
          return nullptr;
        }
      }
      started_ = true;
      const wchar_t* name = data_.cFileName;
      if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
      // Points into data_, which the next call overwrites, so callers copy what they need before
      // going on.
      return &data_;
    }
    return nullptr;
  }
  [[nodiscard]] DWORD read_error() const { return error_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  DWORD error_ = 0;
  bool started_ = false;
};

// Compares exactly, case included: "A.TXT" does not end in ".txt". Each suffix byte is widened to
// one UTF-16 unit, so suffixes have to be ASCII. An empty list of suffixes matches nothing.
bool has_suffix(std::wstring_view name, std::span<const std::string_view> suffixes) {
  for (const std::string_view suffix : suffixes) {
    if (name.size() < suffix.size()) continue;
    const std::wstring_view tail = name.substr(name.size() - suffix.size());
    bool same = true;
    for (std::size_t i = 0; i < suffix.size() && same; ++i) {
      same = tail[i] == static_cast<wchar_t>(static_cast<unsigned char>(suffix[i]));
    }
    if (same) return true;
  }
  return false;
}

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
fs::file_time_type file_time_of(const FILETIME& time) {
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  // For example, 116444736010000000 ticks less the difference leaves 10000000, and times 100 that
  // is 1000000000 ns: one second into 1970.
  const std::chrono::sys_time<std::chrono::nanoseconds> system_time(
      std::chrono::nanoseconds((ticks - kTicksFrom1601To1970) * 100));
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(system_time));
}

}  // namespace

Result<std::vector<fs::path>> list_folders(const fs::path& folder) {
  Search search(folder);
  if (search.open_error() != 0) return fail(win::error_text(search.open_error()));
  std::vector<fs::path> names;
  while (const WIN32_FIND_DATAW* data = search.next()) {
    const fs::path name(data->cFileName);
    bool is_folder = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The record's attributes describe the link, so the target decides. A link whose target cannot
    // be reached counts as no folder and is left out.
    if ((data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      std::error_code error;
      is_folder = fs::is_directory(folder / name, error);
    }
    if (is_folder) names.push_back(name);
  }
  if (search.read_error() != 0) return fail(win::error_text(search.read_error()));
  return names;
}

Result<std::vector<ListedFile>> list_files(const fs::path& folder, std::span<const std::string_view> suffixes) {
  Search search(folder);
  if (search.open_error() != 0) return fail(win::error_text(search.open_error()));
  std::vector<ListedFile> files;
  while (const WIN32_FIND_DATAW* data = search.next()) {
    // Tested first because it needs only the name and spares other entries the lookups below.
    if (!has_suffix(data->cFileName, suffixes)) continue;
    ListedFile file;
    file.name = fs::path(data->cFileName);
    if ((data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link: the record describes the link itself; ask about its target.
      const fs::path target = folder / file.name;
      std::error_code error;
      if (!fs::is_regular_file(target, error)) continue;
      file.size = fs::file_size(target, error);
      if (error) continue;
      const auto modified = fs::last_write_time(target, error);
      // A missing time does not drop the file, unlike a missing size; modified then stays as
      // ListedFile sets it up.
      if (!error) file.modified = modified;
    } else {
      if ((data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
      file.size = (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
      file.modified = file_time_of(data->ftLastWriteTime);
    }
    files.push_back(std::move(file));
  }
  if (search.read_error() != 0) return fail(win::error_text(search.read_error()));
  return files;
}

}  // namespace ck

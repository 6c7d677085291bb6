// Folder listings on Windows: FindFirstFileExW / FindNextFileW, which give
// each entry's attributes with the listing, reparse points included.
#include <windows.h>

#include <string>

#include "platform/directory_reader.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

// Links are the reparse points that stand for another name: symbolic links,
// junctions and their kind. Other reparse points (placeholders of folders a
// cloud client syncs, deduplicated files) are the entries they appear to be.
EntryKind kind_of(const WIN32_FIND_DATAW& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(data.dwReserved0)) {
    return EntryKind::Link;
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  return EntryKind::Other;
}

}  // namespace

struct DirectoryReader::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not yet returned
  ~State() { close(); }
  void close() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    find = INVALID_HANDLE_VALUE;
    pending = false;
  }
};

DirectoryReader::DirectoryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

Result<DirectoryReader> DirectoryReader::open(const std::filesystem::path& folder) {
  auto state = std::make_unique<State>();
  const std::wstring pattern = win::api_path(folder / L"*");
  state->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Not even "." and "..": an empty root of a drive.
    if (error == ERROR_FILE_NOT_FOUND) return DirectoryReader(std::move(state));
    return fail(win::error_text(error));
  }
  state->pending = true;
  return DirectoryReader(std::move(state));
}

Result<std::optional<DirectoryEntryInfo>> DirectoryReader::next() {
  if (!state_) return std::optional<DirectoryEntryInfo>{};
  while (state_->find != INVALID_HANDLE_VALUE) {
    if (!state_->pending) {
      if (!::FindNextFileW(state_->find, &state_->data)) {
        const DWORD error = ::GetLastError();
        state_->close();
        if (error != ERROR_NO_MORE_FILES) return fail(win::error_text(error));
        break;
      }
    }
    state_->pending = false;
    const std::wstring_view name = state_->data.cFileName;
    if (name == L"." || name == L"..") continue;
    DirectoryEntryInfo entry{std::filesystem::path(std::wstring(name)), kind_of(state_->data)};
    return std::optional<DirectoryEntryInfo>(std::move(entry));
  }
  return std::optional<DirectoryEntryInfo>{};
}

}  // namespace ck

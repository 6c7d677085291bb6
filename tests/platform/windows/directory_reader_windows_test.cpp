// DirectoryReader on Windows: kinds and names of entries, and folders nested
// beyond the old 260-character limit, which deep launcher trees reach.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory_reader.hpp"
#include "platform/path_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

// Reads a folder to its end and sorts the entries, because the system promises no order. An error
// is recorded as a test failure and ends the listing early, with whatever was read so far.
std::vector<std::pair<std::string, EntryKind>> list(const fs::path& folder) {
  std::vector<std::pair<std::string, EntryKind>> entries;
  auto reader = DirectoryReader::open(folder);
  EXPECT_TRUE(reader) << reader.error().message;
  if (!reader) return entries;
  while (true) {
    auto entry = reader->next();
    EXPECT_TRUE(entry) << entry.error().message;
    // next() has three outcomes: an error, an empty optional at the end of the folder, or an
    // entry. The first two both stop the loop.
    if (!entry || !*entry) break;
    entries.emplace_back(path_to_utf8((*entry)->name).value(), (*entry)->kind);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(DirectoryReaderWindows, ListsNamesAndKindsWithoutDotEntries) {
  test::TempDir dir;
  fs::create_directories(dir / "saves");
  fs::create_directories(dir / "\xe4\xb8\x96\xe7\x95\x8c");
  test::write_file(dir / "options.txt", "x");
  // The order is that of the sorted UTF-8 bytes: 'o' is 6f, 's' is 73 and the last name starts
  // with e4.
  const std::vector<std::pair<std::string, EntryKind>> expected = {{"options.txt", EntryKind::Other},
                                                                   {"saves", EntryKind::Directory},
                                                                   {"\xe4\xb8\x96\xe7\x95\x8c", EntryKind::Directory}};
  EXPECT_EQ(list(dir.path()), expected);
  EXPECT_TRUE(list(dir / "saves").empty());
}

TEST(DirectoryReaderWindows, ListsFoldersBeyondTheShortPathLimit) {
  test::TempDir dir;
  std::wstring deep = dir.path().native();
  const std::wstring part(70, L'd');
  // Each round adds a separator and 70 characters, so four rounds add 284 and pass the limit
  // wherever the temporary folder lies.
  for (int i = 0; i < 4; ++i) {
    deep += L"\\" + part;
    // The prefix lifts the length limit for the test's own calls.
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep + L"\\saves").c_str(), nullptr));
  ASSERT_GT(deep.size(), 280u);
  // The path goes in without the prefix, so the reader itself has to cope with the length.
  EXPECT_EQ(list(fs::path(deep)), (std::vector<std::pair<std::string, EntryKind>>{{"saves", EntryKind::Directory}}));
  ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep + L"\\saves").c_str()));
  // Only empty folders can be removed, so this goes from the deepest one up, cutting the last 71
  // characters each time.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep).c_str()));
    deep.resize(deep.size() - part.size() - 1);
  }
}

}  // namespace
}  // namespace ck

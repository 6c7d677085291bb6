#include "platform/directory_reader.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

TEST(DirectoryReader, ListsEachEntryOnceWithItsOwnKind) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  test::write_file(dir / "file.txt", "x");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "file.txt", dir / "file-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  auto reader = DirectoryReader::open(dir.path());
  ASSERT_TRUE(reader) << reader.error().message;
  std::map<std::string, EntryKind> seen;
  while (true) {
    auto next = reader->next();
    ASSERT_TRUE(next) << next.error().message;
    if (!*next) break;
    EXPECT_TRUE(seen.emplace((*next)->name.string(), (*next)->kind).second) << "listed twice";
  }
  const std::map<std::string, EntryKind> expected = {{"folder", EntryKind::Directory},
                                                     {"file.txt", EntryKind::Other},
                                                     {"folder-link", EntryKind::Link},
                                                     {"file-link", EntryKind::Link},
                                                     {"dangling", EntryKind::Link}};
  EXPECT_EQ(seen, expected);
  // The end stays the end.
  auto after = reader->next();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST(DirectoryReader, OpenFollowsALinkedFolderAndRefusesOtherThings) {
  test::TempDir dir;
  test::write_file(dir / "real" / "inside", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto linked = DirectoryReader::open(dir / "link");
  ASSERT_TRUE(linked);
  auto first = linked->next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->name, "inside");

  for (const fs::path& bad : {dir / "absent", dir / "real" / "inside"}) {
    auto reader = DirectoryReader::open(bad);
    ASSERT_FALSE(reader) << bad;
    EXPECT_FALSE(reader.error().message.empty());
  }
}

}  // namespace
}  // namespace ck

/*
 * Checks the directory reader against small trees built on disk. Each entry must come back once,
 * with links reported as links and not as what they point at. Opening follows a link to a folder,
 * but fails for a missing path or a plain file.
 */
#include "platform/directory_reader.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/path_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

TEST(DirectoryReader, ListsEachEntryOnceWithItsOwnKind) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  test::write_file(dir / "file.txt", "x");
  std::map<std::string, EntryKind> expected = {{"folder", EntryKind::Directory}, {"file.txt", EntryKind::Other}};
  // Links where the system lets us make them (Windows may need privileges).
  std::error_code no_links;
  fs::create_directory_symlink(dir / "folder", dir / "folder-link", no_links);
  // The first link serves as a probe: once it succeeds, the others are made with the overloads
  // that throw. The dangling link shows that an entry is listed even when its target does not
  // exist.
  if (!no_links) {
    fs::create_symlink(dir / "file.txt", dir / "file-link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    expected.insert({{"folder-link", EntryKind::Link}, {"file-link", EntryKind::Link}, {"dangling", EntryKind::Link}});
  }

  auto reader = DirectoryReader::open(dir.path());
  ASSERT_TRUE(reader) << reader.error().message;
  std::map<std::string, EntryKind> seen;
  while (true) {
    // The result has two layers: the outer one fails on a read error, the inner one is empty at
    // the end of the listing.
    auto next = reader->next();
    ASSERT_TRUE(next) << next.error().message;
    if (!*next) break;
    // emplace reports false for a name already in the map, which is how a repeated entry is
    // caught.
    EXPECT_TRUE(seen.emplace(*path_to_utf8((*next)->name), (*next)->kind).second) << "listed twice";
  }
  EXPECT_EQ(seen, expected);
  // The end stays the end.
  auto after = reader->next();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST(DirectoryReader, OpenFollowsALinkedFolderAndRefusesOtherThings) {
  test::TempDir dir;
  test::write_file(dir / "real" / "inside", "x");
  std::error_code no_links;
  fs::create_directory_symlink(dir / "real", dir / "link", no_links);
  if (!no_links) {
    auto linked = DirectoryReader::open(dir / "link");
    ASSERT_TRUE(linked);
    auto first = linked->next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->name, "inside");
  }

  for (const fs::path& bad : {dir / "absent", dir / "real" / "inside"}) {
    auto reader = DirectoryReader::open(bad);
    ASSERT_FALSE(reader) << bad;
    EXPECT_FALSE(reader.error().message.empty());
  }
}

}  // namespace
}  // namespace ck

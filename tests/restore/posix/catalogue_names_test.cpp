// Catalogue cases that only POSIX can set up: file names that are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restore/catalogue.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A world whose name is not UTF-8 is backed up like any other; the
// catalogue lists it by its lossy name, with its restore points, and keeps
// its path as the file system has it.
TEST(CataloguePosix, NamesThatAreNotUtf8AreListedByTheirLossyName) {
  test::TempDir root;
  const fs::path game = root / "game";
  const fs::path good = game / "saves" / "Good";
  const fs::path bad = game / "saves" / fs::path("bad\xff");
  test::write_file(good / "level.dat", "good");
  test::write_file(bad / "level.dat", "bad");
  const fs::path backup = root / "backup";
  const auto made = create_snapshot(bad, backup, false, true);
  ASSERT_TRUE(made) << made.error().message;

  const std::vector<fs::path> games = {game};
  const auto entries = build_catalogue(games, backup);
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].world_name, "bad\xEF\xBF\xBD");
  EXPECT_EQ(entries[0].world_path, bad);
  ASSERT_EQ(entries[0].restore_points.size(), 1U);
  EXPECT_EQ(entries[0].restore_points[0].file_path, *made);
  EXPECT_EQ(entries[1].world_name, "Good");
}

}  // namespace
}  // namespace ck

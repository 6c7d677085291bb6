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

TEST(CataloguePosix, NamesThatAreNotUtf8AreLeftOut) {
  test::TempDir root;
  const fs::path game = root / "game";
  fs::create_directories(game / "saves" / "Good");
  fs::create_directories(game / "saves" / fs::path("bad\xff"));
  const fs::path backup = root / "backup";
  fs::create_directories(backup / game_id(game) / fs::path("also bad\xfe"));
  test::write_file(backup / game_id(game) / fs::path("also bad\xfe") / "x.ckp", "{}");

  const std::vector<fs::path> games = {game};
  const auto entries = build_catalogue(games, backup);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].world_name, "Good");
}

}  // namespace
}  // namespace ck

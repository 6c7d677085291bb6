#include "monitor/catch_up.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using namespace std::chrono_literals;

// Against real restore points: each change a session can make is seen, the
// game's lock file is not, and a world as its newest restore point holds it
// needs nothing.
TEST(CatchUp, AWorldIsCaughtUpOnWhenItChangedSinceItsNewestRestorePoint) {
  test::TempDir dir;
  const fs::path backups = dir / "backups";
  const fs::path world = dir / "game" / "saves" / "World";
  const auto make_world = [&] {
    fs::remove_all(world);
    test::write_file(world / "level.dat", "level");
    test::write_file(world / "region" / "r.0.0.mca", std::string(4096, 'r'));
    test::write_file(world / "session.lock", "\xE2\x98\x83");
    // Made well before the restore point, however coarse the clock (files
    // only: Windows sets no time on a folder opened as a file).
    for (const auto& entry : fs::recursive_directory_iterator(world)) {
      if (entry.is_regular_file()) fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 1h);
    }
  };
  const auto age = [](const fs::path& file) { fs::last_write_time(file, fs::file_time_type::clock::now() - 1h); };

  make_world();
  EXPECT_EQ(catch_up_reason(world, backups), "it has no restore point yet");
  const auto point = create_snapshot(world, backups, false, true);
  ASSERT_TRUE(point) << point.error().message;
  const std::string changed = "it changed since its newest restore point " + point->filename().string();
  EXPECT_EQ(catch_up_reason(world, backups), std::nullopt);

  const struct {
    const char* change;
    std::function<void()> make;
    std::optional<std::string> reason;
  } cases[] = {
      // Stamped clearly after the restore point: Wine keeps file times to
      // the second only.
      {"a file written since",
       [&] {
         test::write_file(world / "level.dat", "level");
         fs::last_write_time(world / "level.dat", fs::file_time_type::clock::now() + 2s);
       },
       changed},
      {"a new file of old time",
       [&] { test::write_file(world / "data" / "raids.dat", "r"), age(world / "data" / "raids.dat"); }, changed},
      {"a file gone", [&] { fs::remove(world / "region" / "r.0.0.mca"); }, changed},
      {"another size at an old time",
       [&] { test::write_file(world / "level.dat", "longer level"), age(world / "level.dat"); }, changed},
      {"the game's lock file only", [&] { test::write_file(world / "session.lock", "12345678"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    make_world();
    c.make();
    EXPECT_EQ(catch_up_reason(world, backups), c.reason);
  }

  make_world();
  test::write_file(*point, "{ damaged");
  const auto damaged = catch_up_reason(world, backups);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->rfind("its newest restore point " + point->filename().string() + " cannot be read: ", 0), 0u)
      << *damaged;
}

}  // namespace
}  // namespace ck

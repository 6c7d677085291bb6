// Every way into a world's restore points names its game folder the same:
// a backup (what `cairnkeep-cli backup` runs), the safety backup of a
// restore, the monitor's backup of a world it found, and the catalogue that
// `list` prints, whichever spelling of the game folder each was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "monitor/monitor.hpp"
#include "monitor/monitor_operations.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"
#include "restore/catalogue.hpp"
#include "restore/restore_world.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

class DiscardingLog final : public LogSink {
 public:
  void log(std::string_view) override {}
};

// Runs the test from inside a folder, so that relative spellings mean
// something, and goes back afterwards.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

// The game-id folders of a backup folder.
std::set<std::string> game_folders_of(const fs::path& backups) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(backups)) {
    const std::string name = path_to_lossy_utf8(entry.path().filename());
    if (entry.is_directory() && name != kStoreFolderName) names.insert(name);
  }
  return names;
}

TEST(GameIdentity, BackupSafetyBackupMonitorAndListAgreeOnEverySpelling) {
  test::TempDir dir;
  const fs::path game = dir / "g";
  test::write_file(game / "saves" / "World" / "level.dat", "level");
  const fs::path backups = dir / "backups";
  WorkingFolder inside(dir.path());

  struct Spelling {
    const char* name;
    fs::path game_folder;
  };
  std::vector<Spelling> spellings = {
      {"relative", "g"},
      {"trailing separator", fs::path("g") / ""},
      {"dot first", fs::path(".") / "g"},
      {"absolute", game},
      {"with a dot-dot", dir / "g" / "saves" / ".."},
      // On Windows the \\?\ form; on POSIX the absolute path again.
      {"long form", long_path_form(fs::absolute(game))},
  };
  std::error_code no_links;  // Windows may need privileges for links
  fs::create_directory_symlink(game, dir / "link", no_links);
  if (!no_links) spellings.push_back({"through a link", "link"});

  const std::string expected_key = game_id(game);
  std::size_t made = 0;
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling.name);
    const fs::path world = spelling.game_folder / "saves" / "World";

    // cairnkeep-cli backup WORLD
    const auto backup = create_snapshot(world, backups, false, true);
    ASSERT_TRUE(backup) << backup.error().message;
    EXPECT_EQ(backup->parent_path(), backups / path_from_utf8(expected_key) / "World");
    ++made;

    // cairnkeep-cli restore RESTORE_POINT WORLD: the safety backup first.
    ASSERT_TRUE(restore_world(*backup, world, backups));
    ++made;

    // The monitor backs up the worlds it lists in the game folder it watches.
    const auto worlds = collect_worlds({spelling.game_folder});
    ASSERT_EQ(worlds.size(), 1u);
    DiscardingLog log;
    const auto monitored =
        default_monitor_operations().create_snapshot(worlds[0], backups, BackupMode::Separate, log, nullptr);
    ASSERT_TRUE(monitored) << monitored.error().message;
    EXPECT_EQ(monitored->parent_path(), backup->parent_path());
    ++made;

    // cairnkeep-cli list --game-dir DIR
    const auto entries = build_catalogue(std::vector<fs::path>{spelling.game_folder}, backups);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].game_key, expected_key);
    EXPECT_EQ(entries[0].game_label, "g");
    EXPECT_EQ(entries[0].restore_points.size(), made);

    EXPECT_EQ(game_folders_of(backups), std::set<std::string>{expected_key});
  }
}

}  // namespace
}  // namespace ck

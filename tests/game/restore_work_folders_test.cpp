/*
 * Checks both directions of a restore's folder naming: building the names from a world and a
 * number, and telling from a bare name whether a folder is one of them. The two meet in one
 * pattern: a dot, a world name that is not empty, a marker, then digits to the end.
 */
#include "game/restore_work_folders.hpp"

#include <gtest/gtest.h>

#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

TEST(RestoreWorkFolders, NamesARestoreMakesAreToldFromWorlds) {
  const fs::path saves = "saves";
  const fs::path world = path_from_utf8("My World");
  EXPECT_EQ(restore_staging_folder(saves, world, 17).filename(), path_from_utf8(".My World.restore-17"));
  EXPECT_EQ(restore_aside_folder(saves, world, 17).filename(), path_from_utf8(".My World.before-restore-17"));
  EXPECT_EQ(restore_staging_folder(saves, world, 17).parent_path(), saves);

  const struct {
    const char* name;
    bool work_folder;
  } cases[] = {
      {".My World.restore-1735552609123456789", true},
      {".My World.before-restore-1735552609123456789", true},
      {".World.restore-0", true},
      {"..restore-5.restore-6", true},
      {"\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3.restore-5", false},  // no leading dot
      {".\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3.restore-5", true},
      {"World", false},
      {"World.restore-5", false},
      {".World", false},
      {".restore-5", false},         // no world name
      {".before-restore-5", false},  // no world name
      {".World.restore-", false},    // no count
      {".World.restore-12a", false},
      {".World.restore-5 copy", false},
      {".World.restored-5", false},
  };
  // "..restore-5.restore-6" counts because a world may itself be called ".restore-5", whereas
  // ".restore-5" leaves nothing between the dot and the marker.
  for (const auto& c : cases) {
    EXPECT_EQ(is_restore_work_folder(path_from_utf8(c.name)), c.work_folder) << c.name;
  }
}

}  // namespace
}  // namespace ck

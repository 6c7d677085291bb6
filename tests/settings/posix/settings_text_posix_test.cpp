// Paths that are not Unicode: on POSIX, names whose bytes are not UTF-8.
#include <gtest/gtest.h>

#include "settings/config.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// 0xff occurs nowhere in UTF-8, and 0xc3 opens a two-byte sequence that ends too early here, so
// both kinds of bad byte are covered. In the list the bad path comes second, so a check of the
// first entry alone would not pass.
TEST(SettingsTextPosix, PathsThatAreNotUnicodeCannotBeWritten) {
  Config in_list;
  in_list.game_dirs = {"/g/ok", "/g/\xff"};
  Config as_backup_dir;
  as_backup_dir.backup_dir = fs::path("/b/\xc3");
  for (const Config& config : {in_list, as_backup_dir}) {
    const auto text = settings_text(config);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "path contains invalid UTF-8 characters");
  }
}

TEST(SettingsTextPosix, FailedSaveKeepsTheOldFile) {
  test::TempDir dir;
  test::ScopedEnvironment env;
  env.set("APPDATA", dir.path());
  Config chosen;
  chosen.backup_mode = BackupMode::Separate;
  ASSERT_TRUE(save_settings(chosen));
  const std::string before = test::read_file(settings_file_path());

  Config invalid;
  invalid.backup_dir = fs::path("/b/\xff");
  const auto saved = save_settings(invalid);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "path contains invalid UTF-8 characters");
  // The byte comparison shows that the failed save left the file untouched, and the load below
  // that it still reads back as the first settings.
  EXPECT_EQ(test::read_file(settings_file_path()), before);
  EXPECT_EQ(load_settings(), chosen);
}

}  // namespace
}  // namespace ck

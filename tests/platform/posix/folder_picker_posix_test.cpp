#include <gtest/gtest.h>

#include "platform/folder_picker.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

// Without zenity or kdialog there is no picker, and asking for one says how
// to go on instead of failing in silence.
TEST(FolderPicker, WithoutAPickerOnThePathTheFolderIsTyped) {
  test::TempDir empty;
  test::ScopedEnvironment environment;
  environment.set("PATH", empty.path());
  EXPECT_FALSE(folder_picker_available());
  const auto picked = pick_folder("Where?");
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error().message, "there is no folder picker on this system (zenity or kdialog); type the folder");
}

}  // namespace
}  // namespace ck

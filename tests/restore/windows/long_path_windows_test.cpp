// A world deeper than Windows' 260 characters: the backup says that its path
// is too long, naming it, instead of a "No such file" about some other path.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "game/restore_destination.hpp"
#include "platform/path_text.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

TEST(LongPathWindows, AWorldBeyondTheLimitIsNamedAsTooLong) {
  test::TempDir dir;
  std::wstring deep = dir.path().native();
  for (const wchar_t* part : {L"\\game", L"\\saves"}) {
    deep += part;
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  }
  const std::wstring padding(250, L'w');
  deep += L"\\" + padding;
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  const fs::path world(deep);
  ASSERT_GT(world.native().size(), 260u);

  const auto backed_up = create_snapshot(world, dir / "backups", false, true);
  ASSERT_FALSE(backed_up);
  EXPECT_EQ(backed_up.error().message, too_long_path_message(world));
  EXPECT_NE(backed_up.error().message.find(path_to_lossy_utf8(world)), std::string::npos);

  const auto judged = judge_restore_destination(world, dir / "backups");
  ASSERT_FALSE(judged);
  EXPECT_EQ(judged.error().message, too_long_path_message(world));

  ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep).c_str()));
}

}  // namespace
}  // namespace ck

/*
 * Checks that publishing through a temporary file replaces the old contents and leaves no
 * temporary behind, and that a failed publish returns an error and keeps the old file.
 */
#include "platform/durable.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using test::bytes_of;

TEST(Durable, PublishReplacesTheFileAndLeavesNoTemporary) {
  test::TempDir dir;
  const auto final_path = dir / "config.json";
  const auto temporary = dir / "config.json.partial";
  test::write_file(final_path, "old");
  ASSERT_TRUE(publish_file(temporary, final_path, bytes_of("new contents")));
  EXPECT_EQ(test::read_file(final_path), "new contents");
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(Durable, FailedPublishKeepsTheOldFile) {
  test::TempDir dir;
  const auto final_path = dir / "config.json";
  test::write_file(final_path, "old");
  // The temporary's folder does not exist, so the new contents cannot be written there and the
  // final file must stay as it was.
  const auto result = publish_file(dir / "missing-folder" / "x.partial", final_path, bytes_of("new"));
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_EQ(test::read_file(final_path), "old");
}

}  // namespace
}  // namespace ck

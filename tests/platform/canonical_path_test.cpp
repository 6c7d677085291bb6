#include "platform/canonical_path.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

TEST(CanonicalPath, ResolvesLinksAndDotSegments) {
  test::TempDir dir;
  const fs::path real = dir / "real";
  fs::create_directories(real / "inner");
  fs::create_directory_symlink(real, dir / "link");
  const fs::path expected = fs::canonical(real / "inner");

  for (const fs::path& spelling :
       {dir / "link" / "inner", dir / "real" / "inner" / ".." / "inner", dir / "link" / "." / "inner"}) {
    const auto canonical = canonical_path(spelling);
    ASSERT_TRUE(canonical) << spelling;
    EXPECT_EQ(*canonical, expected) << spelling;
    EXPECT_TRUE(canonical->is_absolute());
  }
}

TEST(CanonicalPath, MissingPathFailsWithTheSystemsText) {
  test::TempDir dir;
  const auto canonical = canonical_path(dir / "absent");
  ASSERT_FALSE(canonical);
  EXPECT_FALSE(canonical.error().message.empty());
}

}  // namespace
}  // namespace ck

/*
 * Checks that several spellings of one existing folder resolve to the same canonical path, and
 * that a path which does not exist gives an error with a non-empty message.
 */
#include "platform/canonical_path.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

TEST(CanonicalPath, ResolvesDotSegmentsAndLinks) {
  test::TempDir dir;
  const fs::path real = dir / "real";
  fs::create_directories(real / "inner");
  // The expected value comes from canonical_path too, not from the raw path, because the temporary
  // folder may itself be reached through a link. The spellings below therefore only have to agree
  // with each other.
  const auto expected = canonical_path(real / "inner");
  ASSERT_TRUE(expected) << expected.error().message;

  std::vector<fs::path> spellings = {dir / "real" / "inner" / ".." / "inner", dir / "real" / "." / "inner"};
  // Links where the system lets us make them (Windows may need privileges).
  std::error_code no_links;
  fs::create_directory_symlink(real, dir / "link", no_links);
  if (!no_links) spellings.push_back(dir / "link" / "inner");
  for (const fs::path& spelling : spellings) {
    const auto canonical = canonical_path(spelling);
    ASSERT_TRUE(canonical) << spelling;
    EXPECT_EQ(*canonical, *expected) << spelling;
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

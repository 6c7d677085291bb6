#include "legacy/safe_zip_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ck {
namespace {

using namespace std::string_literals;

struct NameCase {
  std::string name;
  std::optional<std::string> resolved;  // nothing: refused
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.name);
}

class SafeZipPath : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeZipPath, JudgesTheNameTheSameOnEverySystem) {
  const NameCase& c = GetParam();
  EXPECT_EQ(safe_zip_relative_path(c.name), c.resolved) << "name: " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeZipPath,
    ::testing::Values(
        // Accepted, with what they resolve to.
        NameCase{"level.dat", "level.dat"}, NameCase{"World/region/r.0.0.mca", "World/region/r.0.0.mca"},
        NameCase{"World\\region\\r.0.0.mca", "World/region/r.0.0.mca"}, NameCase{"World/", "World"},
        NameCase{"./World//level.dat", "World/level.dat"}, NameCase{"a/../b", "b"}, NameCase{"a/b/../../c", "c"},
        NameCase{"a/..", ""}, NameCase{"", ""}, NameCase{"a.b/c d/ef:g", "a.b/c d/ef:g"},
        NameCase{"..a/b..", "..a/b.."}, NameCase{"w\xc3\xb6rld/\xe2\x98\x83", "w\xc3\xb6rld/\xe2\x98\x83"},
        // Climbing out.
        NameCase{"../evil", std::nullopt}, NameCase{"..\\evil", std::nullopt}, NameCase{"a/../../evil", std::nullopt},
        NameCase{"a\\..\\..\\evil", std::nullopt}, NameCase{"..", std::nullopt}, NameCase{"../", std::nullopt},
        // Roots, UNC names and drive prefixes.
        NameCase{"/etc/passwd", std::nullopt}, NameCase{"\\Windows\\evil", std::nullopt},
        NameCase{"//server/share/evil", std::nullopt}, NameCase{"\\\\server\\share\\evil", std::nullopt},
        NameCase{"\\\\?\\C:\\evil", std::nullopt}, NameCase{"C:evil", std::nullopt}, NameCase{"C:\\evil", std::nullopt},
        NameCase{"c:/evil", std::nullopt}, NameCase{"1:notes.txt", std::nullopt}, NameCase{"./C:x", std::nullopt},
        NameCase{"a/../C:x", std::nullopt},
        // Plain names after the first: the format holds them; a system that
        // cannot create them refuses them when they are extracted.
        NameCase{"a/D:/evil", "a/D:/evil"}, NameCase{"... /x", "... /x"}, NameCase{".. /x", ".. /x"},
        NameCase{"a/...", "a/..."}, NameCase{" ", " "},
        // NUL bytes.
        NameCase{"a\0b"s, std::nullopt}, NameCase{"ok/\0"s, std::nullopt}));

TEST(ZipNameText, KeepsUtf8AndReadsOtherBytesAsCodePage437) {
  EXPECT_EQ(zip_name_text("plain/name.txt"), "plain/name.txt");
  EXPECT_EQ(zip_name_text("w\xc3\xb6rld"), "w\xc3\xb6rld");
  // 0x94 is o-umlaut and 0xE1 sharp s in code page 437.
  EXPECT_EQ(zip_name_text("w\x94rld\xe1"), "w\xc3\xb6rld\xc3\x9f");
}

}  // namespace
}  // namespace ck

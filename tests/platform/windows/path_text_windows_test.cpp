// Windows paths are UTF-16 that may hold unpaired surrogates; these tests pin
// the conversions to and from UTF-8 and their use on real file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

struct Conversion {
  const char* name;
  std::wstring native;
  bool valid;
  std::string lossy;
};

TEST(PathTextWindows, Utf16ToUtf8) {
  const std::vector<Conversion> cases = {
      {"ascii", L"C:\\saves\\World", true, "C:\\saves\\World"},
      {"two-byte and three-byte", L"Welt \u00dc \u4e16\u754c", true, "Welt \xc3\x9c \xe4\xb8\x96\xe7\x95\x8c"},
      {"surrogate pair", L"\xd83c\xdf0d", true, "\xf0\x9f\x8c\x8d"},
      {"lone high surrogate", L"a\xd800z", false, "a\xef\xbf\xbdz"},
      {"lone low surrogate", L"a\xdc00z", false, "a\xef\xbf\xbdz"},
      {"high surrogate at the end", L"ab\xdbff", false, "ab\xef\xbf\xbd"},
      {"reversed pair", L"\xdf0d\xd83c", false, "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path(c.native);
    const auto checked = path_to_utf8(path);
    EXPECT_EQ(checked.has_value(), c.valid);
    if (checked) EXPECT_EQ(*checked, c.lossy);
    EXPECT_EQ(path_to_lossy_utf8(path), c.lossy);
  }
}

TEST(PathTextWindows, Utf8ToPathNeverUsesTheAnsiCodePage) {
  EXPECT_EQ(path_from_utf8("Welt \xc3\x9c \xf0\x9f\x8c\x8d").native(), L"Welt \u00dc \xd83c\xdf0d");
  // Ill-formed input cannot name a file; it becomes U+FFFD rather than bytes of a code page.
  EXPECT_EQ(path_from_utf8("a\xff"
                           "b")
                .native(),
            L"a\ufffdb");
  EXPECT_EQ(path_from_utf8("").native(), L"");
}

// A world folder whose names are outside ASCII (and outside any code page)
// is created, written, listed and read back under its exact names.
TEST(PathTextWindows, WorldFolderWithNonAsciiNames) {
  test::TempDir dir;
  const std::string world = "Welt \xc3\x9c \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x8c\x8d";
  const std::string file = "r\xc3\xa9gion \xce\xb1.mca";
  const fs::path folder = dir.path() / path_from_utf8(world);
  fs::create_directories(folder);

  auto created = File::open(folder / path_from_utf8(file), File::Mode::CreateTruncate);
  ASSERT_TRUE(created) << created.error().message;
  const std::string content = "chunk bytes";
  ASSERT_TRUE(created->write_all({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
  ASSERT_TRUE(created->close());

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(path_to_utf8(entry.path().filename()).value());
  EXPECT_EQ(names, std::vector<std::string>{world});
  EXPECT_EQ(test::tree_contents(dir.path()),
            (std::vector<std::pair<std::string, std::string>>{{world + "/" + file, content}}));
}

TEST(PathTextWindows, NamesWindowsCannotCreate) {
  struct Case {
    const char* name;
    bool creatable;
  };
  const Case cases[] = {
      {"level.dat", true}, {"a b", true},     {"..a", true},          {"com10", true}, {"auxiliary", true},
      {"x:y.dat", false},  {"...", false},    {" ", false},           {"a.", false},   {"a ", false},
      {"a<b", false},      {"a|b", false},    {"a?b", false},         {"a*b", false},  {"a\"b", false},
      {"a\tb", false},     {"aux", false},    {"AUX.txt", false},     {"nul", false},  {"Com1", false},
      {"lpt9.log", false}, {"con .x", false}, {"COM\xC2\xB9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(system_can_create_name(c.name), c.creatable) << c.name;
}

}  // namespace
}  // namespace ck

// server.properties as the server reads it, and the worlds of a server folder.
#include "game/server_properties.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;
using Properties = std::map<std::string, std::string>;

// One row of the table below. The name becomes part of the test's own name, so it must be unique
// and hold only characters that GoogleTest accepts there, such as letters and digits.
struct Spelling {
  const char* name;
  std::string bytes;
  Properties expected;
};

class JavaPropertiesSpelling : public ::testing::TestWithParam<Spelling> {};

// The whole map is compared, so a comment or blank line mistaken for a key fails as surely as a
// wrong value. The assertion comes first because a failed result has no map to read.
TEST_P(JavaPropertiesSpelling, ReadsAsJavaDoes) {
  const auto parsed = parse_java_properties(GetParam().bytes);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, GetParam().expected);
}

// The strings are C++ literals, so a doubled backslash here is a single one in the file. In
// ContinuationSkipsLeadingSpace the blank before the first backslash stays, the next line's indent
// goes, and CR LF counts as one line end, which gives "one twothree". In
// EvenBackslashesDoNotContinue the file has two backslashes after "C:", which make one literal
// backslash and leave the line end in force. LatinOneBytes shows that input bytes are Latin-1: E9
// comes out as the UTF-8 pair C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Spellings, JavaPropertiesSpelling,
    ::testing::Values(
        Spelling{"Equals", "level-name=survival\n", {{"level-name", "survival"}}},
        Spelling{"ColonWithSpaces", "level-name : survival\n", {{"level-name", "survival"}}},
        Spelling{"WhiteSpaceOnly", "level-name   survival\n", {{"level-name", "survival"}}},
        Spelling{"TabThenEquals", "level-name\t= survival\n", {{"level-name", "survival"}}},
        Spelling{"SecondSeparatorIsValue", "key==value\nother::x\n", {{"key", "=value"}, {"other", ":x"}}},
        Spelling{"TrailingSpaceKept", "level-name=world  \n", {{"level-name", "world  "}}},
        Spelling{"EmptyValue", "rcon.password=\nmotd\n", {{"rcon.password", ""}, {"motd", ""}}},
        Spelling{"CommentsAndBlankLines",
                 "#Minecraft server properties\n! old style\n\n   \n  # indented comment\nlevel-name=a\n",
                 {{"level-name", "a"}}},
        Spelling{"HashInsideValue", "motd=A #1 server\n", {{"motd", "A #1 server"}}},
        Spelling{"CrLfAndCr", "a=1\r\nb=2\rc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        Spelling{"LastValueWins", "level-name=first\nlevel-name=second\n", {{"level-name", "second"}}},
        Spelling{"ContinuationSkipsLeadingSpace", "motd=one \\\n    two\\\r\n\tthree\n", {{"motd", "one twothree"}}},
        Spelling{"ContinuationIntoBlankLineEnds", "a=b\\\n\nc=d", {{"a", "b"}, {"c", "d"}}},
        Spelling{"ContinuationLineMayStartWithHash", "motd=a\\\n#b\n", {{"motd", "a#b"}}},
        Spelling{"CommentDoesNotContinue", "#comment \\\nlevel-name=x\n", {{"level-name", "x"}}},
        Spelling{"EvenBackslashesDoNotContinue", "path=C:\\\\\nnext=1\n", {{"path", "C:\\"}, {"next", "1"}}},
        Spelling{"BackslashAtEndOfInputDropped", "a=b\\", {{"a", "b"}}},
        Spelling{"EscapedSeparatorsInKey", "my\\=key\\ x=1\n", {{"my=key x", "1"}}},
        Spelling{"ControlEscapes", "motd=a\\tb\\nc\\qd\n", {{"motd", "a\tb\ncqd"}}},
        Spelling{"UnicodeEscapes", "level-name=Caf\\u00e9 \\u2603\n", {{"level-name", "Caf\xC3\xA9 \xE2\x98\x83"}}},
        Spelling{"SurrogatePairEscape", "motd=\\uD83D\\uDE00\n", {{"motd", "\xF0\x9F\x98\x80"}}},
        Spelling{"LatinOneBytes", "level-name=Caf\xE9\n", {{"level-name", "Caf\xC3\xA9"}}},
        Spelling{"NoFinalNewline", "enable-rcon=true", {{"enable-rcon", "true"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers an escape cut short by the line end, one with letters that are not hex digits, and one in
// a key rather than a value. Each must fail the whole parse instead of dropping the entry.
TEST(JavaProperties, MalformedUnicodeEscapeFails) {
  for (const std::string bytes : {"a=\\u12\n", "a=\\u12zz\n", "a\\uXYZW=1\n"}) {
    const auto parsed = parse_java_properties(bytes);
    ASSERT_FALSE(parsed) << bytes;
    EXPECT_EQ(parsed.error().message, "malformed \\uxxxx encoding");
  }
}

TEST(ServerPropertiesFields, TakesTheServersDefaultsAndParsing) {
  struct Case {
    Properties properties;
    ServerProperties expected;
  };
  // The expected values are positional: level name, RCON switch, RCON port, RCON password, server
  // address. The switch ignores case but not a trailing blank, so "TRUE" turns it on and "true "
  // does not. A port that is empty, not a number or above 65535 (70000 here) falls back to the
  // default instead of failing.
  const std::vector<Case> cases = {
      {{}, ServerProperties{}},
      {{{"level-name", "survival"}, {"enable-rcon", "TRUE"}, {"rcon.port", "25600"}, {"rcon.password", "pw"}},
       ServerProperties{"survival", true, 25600, "pw", ""}},
      {{{"enable-rcon", "yes"}, {"rcon.port", "port"}}, ServerProperties{}},
      {{{"enable-rcon", "true "}, {"rcon.port", "70000"}}, ServerProperties{}},
      {{{"server-ip", "127.0.0.2"}, {"rcon.port", ""}}, ServerProperties{"world", false, 25575, "", "127.0.0.2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(server_properties_from(c.properties), c.expected);
}

// Member order matters, as server_ is built from dir_. The server folder itself is not created
// here: tests start without it, and the first write_file into it has to make it.
class ServerFolder : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path server_ = dir_ / "server";

  // Replaces the properties file on each call, so one test can try several levels against the same
  // folders. A failed read is reported with EXPECT because ASSERT cannot be used in a function
  // that returns a value; the empty list then only lets the caller go on.
  std::vector<fs::path> worlds(const std::string& properties) {
    test::write_file(server_ / "server.properties", properties);
    const auto read = read_server_properties(server_);
    EXPECT_TRUE(read) << read.error().message;
    return read ? server_world_folders(server_, *read) : std::vector<fs::path>{};
  }
};

TEST_F(ServerFolder, WorldsAreTheLevelAndItsDimensionsThatExist) {
  fs::create_directories(server_ / "world");
  fs::create_directories(server_ / "world_nether");
  fs::create_directories(server_ / "survival");
  fs::create_directories(server_ / "survival_the_end");
  // Made after survival_the_end on purpose: the result must list the level, the nether, then the
  // end, whatever the order of creation.
  fs::create_directories(server_ / "survival_nether");
  test::write_file(server_ / "world_the_end", "a file is no world");

  // Without a level-name the level is "world". Its world_the_end is a plain file, so it is left
  // out.
  EXPECT_EQ(worlds("motd=hi\n"), (std::vector<fs::path>{server_ / "world", server_ / "world_nether"}));
  EXPECT_EQ(worlds("level-name: survival\n"),
            (std::vector<fs::path>{server_ / "survival", server_ / "survival_nether", server_ / "survival_the_end"}));
  EXPECT_TRUE(worlds("level-name=absent\n").empty());
}

TEST_F(ServerFolder, LevelNamesOutsideTheFolderNameNoWorld) {
  fs::create_directories(server_ / "worlds" / "a");
  fs::create_directories(dir_ / "elsewhere");
  // Most of these names lead to folders that do exist, so an empty result shows that the name was
  // refused, not that nothing was found. The last one reaches the parser as two backslashes and
  // becomes "worlds\a", a nested path on Windows.
  for (const std::string name : {"", ".", "..", "worlds/a", "../elsewhere", "worlds\\\\a"}) {
    EXPECT_TRUE(worlds("level-name=" + name + "\n").empty()) << name;
  }
}

TEST_F(ServerFolder, IsAFolderWithAPropertiesFile) {
  EXPECT_FALSE(is_server_folder(server_));
  // A folder with the right name is not enough; it must be a file. It is removed again so that the
  // file can take its place, and even an empty file will do.
  fs::create_directories(server_ / "server.properties");
  EXPECT_FALSE(is_server_folder(server_));
  fs::remove(server_ / "server.properties");
  test::write_file(server_ / "server.properties", "");
  EXPECT_TRUE(is_server_folder(server_));
}

TEST_F(ServerFolder, ErrorsNameTheFile) {
  const auto missing = read_server_properties(server_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("server.properties"), std::string::npos) << missing.error().message;

  test::write_file(server_ / "server.properties", "level-name=\\u00\n");
  const auto malformed = read_server_properties(server_);
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().message.find("server.properties: malformed"), std::string::npos)
      << malformed.error().message;
}

}  // namespace
}  // namespace ck

/*
 * Checks the JSON form of a snapshot manifest from three sides: the exact bytes the serialiser
 * gives, what the parser accepts or refuses and with which message, and how a manifest reaches its
 * final name on disk. Small builders put raw JSON text together, so that broken documents can be
 * written as easily as good ones. Most parser cases are rows of a table that run_cases feeds to
 * parse_manifest, comparing the whole message. The disk tests share a fixture with a temporary
 * folder and go through the temporary file and the commit that follows it.
 */
#include "storage/manifest.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "storage/safe_path.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

const std::string kA(64, 'a');
const std::string kB(64, 'b');
// Uppercase digits are accepted by the parser as well; "uppercase digests" below relies on it.
const std::string kUpper(64, 'F');

// A manifest document with the given header fields (raw JSON members,
// already comma-terminated) and file entries.
std::string document(std::string_view header, std::string_view files) {
  // In fmt a doubled brace stands for a literal one, so "{{{}" is an opening brace followed by the
  // header. The header must bring its own trailing comma, because "files" follows it directly.
  return fmt::format("{{{} \"files\": [{}]}}", header, files);
}

// Wraps file entries in a header that passes the format check, so a refusal can only come from the
// entries or from text added around them.
std::string v3(std::string_view files) {
  return document(R"("format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared",)", files);
}

// The arguments are pasted in unescaped: path must already be valid JSON string contents, and
// chunks is the inside of the array, either empty or entries joined by commas. That lets a case
// pass malformed entries on purpose.
std::string file_entry(std::string_view path, std::uint64_t length, std::string_view sha, std::string_view chunks) {
  return fmt::format(R"({{"path": "{}", "length": {}, "sha256": "{}", "chunks": [{}]}})", path, length, sha, chunks);
}

std::string chunk_entry(std::uint64_t length, std::string_view sha) {
  return fmt::format(R"({{"length": {}, "sha256": "{}"}})", length, sha);
}

// Length 0 with no chunks is the smallest entry that satisfies the length rule, so cases built on
// it turn on the path alone.
std::string empty_file(std::string_view path) {
  return file_entry(path, 0, kA, "");
}

// Three entries that satisfy the reader's rules: one with two chunks (32768 + 7232 = 40000), one
// with none, and one whose name needs escaping. "created" is left unset, which is why the pinned
// bytes below have no such member. Other tests change entries by index, so their order matters.
SnapshotManifest sample_manifest() {
  SnapshotManifest manifest;
  manifest.files.push_back(SnapshotFile{.path = "level.dat",
                                        .length = 40000,
                                        .sha256 = kA,
                                        .chunks = {{.length = 32768, .sha256 = kB}, {.length = 7232, .sha256 = kA}}});
  manifest.files.push_back(SnapshotFile{.path = "region/empty.mca", .length = 0, .sha256 = kB, .chunks = {}});
  // Non-ASCII stays as it is; quote, backslash and a control character are escaped.
  manifest.files.push_back(SnapshotFile{
      .path = "Ünïcode \"q\" \\ \x01.txt", .length = 5, .sha256 = kB, .chunks = {{.length = 5, .sha256 = kA}}});
  return manifest;
}

TEST(ManifestBytes, SerialisationIsPinned) {
  // The raw string is interrupted wherever a digest is spliced in. Field order, the two-space
  // indent, the empty array on one line and the missing newline at the end are all part of the
  // comparison.
  const std::string expected = std::string(R"({
  "format": "Cairnkeep snapshot",
  "version": 3,
  "store_scope": "shared",
  "files": [
    {
      "path": "level.dat",
      "length": 40000,
      "sha256": ")") + kA + R"(",
      "chunks": [
        {
          "length": 32768,
          "sha256": ")" + kB + R"("
        },
        {
          "length": 7232,
          "sha256": ")" + kA + R"("
        }
      ]
    },
    {
      "path": "region/empty.mca",
      "length": 0,
      "sha256": ")" + kB + R"(",
      "chunks": []
    },
    {
      "path": "Ünïcode \"q\" \\ \u0001.txt",
      "length": 5,
      "sha256": ")" + kB + R"(",
      "chunks": [
        {
          "length": 5,
          "sha256": ")" + kA + R"("
        }
      ]
    }
  ]
})";
  const auto bytes = serialize_manifest(sample_manifest());
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, expected);

  // A default-constructed manifest already carries the format name, version 3 and the shared
  // scope; only the file list is empty.
  const auto empty = serialize_manifest(SnapshotManifest{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty,
            "{\n  \"format\": \"Cairnkeep snapshot\",\n  \"version\": 3,\n  \"store_scope\": \"shared\",\n"
            "  \"files\": []\n}");
}

TEST(ManifestBytes, RoundTripsAndRefusesInvalidText) {
  const SnapshotManifest manifest = sample_manifest();
  const auto parsed = parse_manifest(*serialize_manifest(manifest));
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(*parsed, manifest);

  // The byte 0xFF can never occur in UTF-8. The serialiser must return an error that names the
  // field, not let an exception out or replace the byte.
  SnapshotManifest bad = manifest;
  bad.files[0].path = "bad\xFF.dat";
  const auto refused = serialize_manifest(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "path contains invalid UTF-8 characters");
}

// When a restore point was made: "created" in UTC, written before "files"
// so that its first bytes tell it; a reader that does not know it skips it,
// and one that cannot read its value keeps the manifest.
TEST(ManifestCreated, IsWrittenBeforeTheFilesAndReadBackFromTheFirstBytes) {
  // The timestamp is in nanoseconds since 1970: 1,767,225,600 seconds is the start of 2026 in UTC,
  // and the remaining 123,456,789 become the nine fractional digits.
  SnapshotManifest manifest = sample_manifest();
  manifest.created = 1'767'225'600'123'456'789;  // 2026-01-01T00:00:00.123456789Z
  const std::string bytes = serialize_manifest(manifest).value();
  EXPECT_TRUE(
      bytes.starts_with("{\n  \"format\": \"Cairnkeep snapshot\",\n  \"version\": 3,\n  \"store_scope\": "
                        "\"shared\",\n  \"created\": \"2026-01-01T00:00:00.123456789Z\",\n  \"files\": ["))
      << bytes;
  EXPECT_EQ(parse_manifest(bytes).value(), manifest);

  test::TempDir dir;
  const fs::path file = dir / "a.ckp";
  test::write_file(file, bytes);
  EXPECT_EQ(read_manifest_created(file), manifest.created);
  // A manifest of many files is read no further than its head.
  manifest.files.resize(2000, manifest.files[0]);
  // Distinct names f0 to f1999 keep the duplicate-path rule out of this check.
  for (std::size_t i = 0; i < manifest.files.size(); ++i) manifest.files[i].path = "f" + std::to_string(i);
  // Each entry carries three 64-digit digests, so 2000 of them run far beyond 5000 bytes and the
  // cut leaves JSON that breaks off inside "files". Finding the time anyway proves that
  // read_manifest_created does not need a complete document.
  test::write_file(file, serialize_manifest(manifest).value().substr(0, 5000));
  EXPECT_EQ(read_manifest_created(file), manifest.created);

  // Each text goes through the full parser and the head reader, which must agree. One day and one
  // second after the epoch is 86,401 seconds, hence 86'401'000'000'000 nanoseconds; 2025 is not a
  // leap year, so its 29 February is no date.
  const struct {
    const char* name;
    std::string text;
    std::optional<std::int64_t> created;
  } cases[] = {
      {"none (an earlier version)",
       R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "files": []})", std::nullopt},
      {"whole seconds",
       R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "created": "1970-01-02T00:00:01Z", "files": []})",
       86'401'000'000'000},
      {"not a time",
       R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "created": "yesterday", "files": []})",
       std::nullopt},
      {"not text",
       R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "created": 17, "files": []})",
       std::nullopt},
      {"an impossible date",
       R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "created": "2025-02-29T00:00:00Z", "files": []})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_manifest(c.text);
    // An absent or unreadable time gives an empty value but never refuses the manifest, so parsing
    // has to succeed for each row.
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->created, c.created);
    test::write_file(file, c.text);
    EXPECT_EQ(read_manifest_created(file), c.created);
  }
}

// One row of a parser table. The name is a plain pointer that is not copied, so it has to outlive
// the row; the tables use string literals.
struct ParseCase {
  const char* name;
  std::string text;
  std::string message;  // empty: accepted
};

// Runs each row and compares the whole message, not a part of it. The trace adds the row's name to
// a failure.
void run_cases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parse_manifest(c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(result) << result.error().message;
    } else {
      // error() may only be asked of a failed result, so an unexpected success has to stop here.
      // ASSERT returns from this helper alone: the remaining rows are skipped, but the calling
      // test goes on.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(ManifestParse, DocumentShapeAndFields) {
  // Duplicates are reported as soon as the second key is read, missing fields only when their
  // object ends, which decides the rows holding both problems. 18446744073709551616 is 2^64 and no
  // longer fits, so it is described like 1.5; one less still fits, passes the type check and then
  // fails because no chunks add up to it. Shape problems come before the format check: {"format":
  // "x", "format": "y"} is refused for the duplicate.
  run_cases({
      {"missing format", document(R"("version": 3, "store_scope": "shared",)", ""), "missing field `format`"},
      {"missing version", document(R"("format": "Cairnkeep snapshot", "store_scope": "shared",)", ""),
       "missing field `version`"},
      {"missing files", R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared"})",
       "missing field `files`"},
      {"missing file path", v3(fmt::format(R"({{"length": 0, "sha256": "{}", "chunks": []}})", kA)),
       "missing field `path`"},
      {"missing file length", v3(fmt::format(R"({{"path": "a", "sha256": "{}", "chunks": []}})", kA)),
       "missing field `length`"},
      {"missing file sha256", v3(R"({"path": "a", "length": 0, "chunks": []})"), "missing field `sha256`"},
      {"missing file chunks", v3(fmt::format(R"({{"path": "a", "length": 0, "sha256": "{}"}})", kA)),
       "missing field `chunks`"},
      {"missing chunk length", v3(file_entry("a", 3, kA, fmt::format(R"({{"sha256": "{}"}})", kB))),
       "missing field `length`"},
      {"missing chunk sha256", v3(file_entry("a", 3, kA, R"({"length": 3})")), "missing field `sha256`"},
      {"duplicate top-level key",
       document(R"("format": "Cairnkeep snapshot", "version": 3, "version": 3, "store_scope": "shared",)", ""),
       "duplicate field `version`"},
      {"duplicate file key",
       v3(fmt::format(R"({{"path": "a", "path": "b", "length": 0, "sha256": "{}", "chunks": []}})", kA)),
       "duplicate field `path`"},
      {"duplicate chunk key",
       v3(file_entry("a", 3, kA, fmt::format(R"({{"length": 3, "sha256": "{}", "sha256": "{}"}})", kB, kB))),
       "duplicate field `sha256`"},
      {"duplicate unknown key", v3(R"({"x": 1, "x": 2})"), "duplicate field `x`"},
      {"duplicate inside an ignored value",
       document(
           R"("format": "Cairnkeep snapshot", "extra": [{"k": 1, "k": 1}], "version": 3, "store_scope": "shared",)",
           ""),
       "duplicate field `k`"},
      // Problems are reported in document order: the duplicate comes before the end of the object.
      {"duplicate before missing", R"({"format": "x", "format": "y"})", "duplicate field `format`"},
      {"missing in a file before a later duplicate",
       R"({"format": "Cairnkeep snapshot", "version": 3, "files": [{"path": "a"}], "files": []})",
       "missing field `length`"},
      {"version as text", document(R"("format": "Cairnkeep snapshot", "version": "3", "store_scope": "shared",)", ""),
       "invalid type for field `version`: expected an unsigned 64-bit integer, found a string"},
      {"negative length", v3(fmt::format(R"({{"path": "a", "length": -1, "sha256": "{}", "chunks": []}})", kA)),
       "invalid type for field `length`: expected an unsigned 64-bit integer, found a negative integer"},
      {"fractional length", v3(fmt::format(R"({{"path": "a", "length": 1.5, "sha256": "{}", "chunks": []}})", kA)),
       "invalid type for field `length`: expected an unsigned 64-bit integer, found a number that is not an integer"},
      {"length beyond 64 bits",
       v3(fmt::format(R"({{"path": "a", "length": 18446744073709551616, "sha256": "{}", "chunks": []}})", kA)),
       "invalid type for field `length`: expected an unsigned 64-bit integer, found a number that is not an integer"},
      {"largest 64-bit length needs chunks to match",
       v3(fmt::format(R"({{"path": "a", "length": 18446744073709551615, "sha256": "{}", "chunks": []}})", kA)),
       "backup manifest contains an unsafe or duplicate file path: a"},
      {"files not an array", R"({"format": "Cairnkeep snapshot", "version": 3, "files": {}})",
       "invalid type for field `files`: expected an array, found an object"},
      {"file entry not an object", v3("1"), "invalid type for an entry of field `files`: expected an object"},
      {"path null", v3(fmt::format(R"({{"path": null, "length": 0, "sha256": "{}", "chunks": []}})", kA)),
       "invalid type for field `path`: expected a string, found null"},
      {"top level not an object", "[]", "invalid type: a snapshot manifest must be a JSON object"},
      {"unknown keys ignored at every level",
       document(R"("format": "Cairnkeep snapshot", "comment": {"nested": [1, {"deep": null}]}, "version": 3,
                   "store_scope": "shared",)",
                fmt::format(R"({{"path": "a", "mode": 420, "length": 3, "sha256": "{}",
                               "chunks": [{{"length": 3, "sha256": "{}", "compressed": true}}]}})",
                            kA, kB)),
       ""},
  });
}

// Damaged documents are described in our words with the position of the
// problem; nothing of the JSON library's text, and no raw byte of the file,
// reaches the message.
TEST(ManifestParse, SyntaxErrorsSayWhatAndWhere) {
  const std::string prefix = "backup manifest is not valid JSON at ";
  struct Case {
    std::string text;
    std::string message;
  };
  // Lines and columns count from 1, and a column is a character, not a byte: in the "Gr…" row
  // three two-byte letters precede the bad byte, which is therefore at column 20 and not 23. When
  // the text ends too early, the column is one past the last character, so "{" fails at column 2.
  // The number out of range is placed at its last digit: 1e999 covers columns 13 to 17.
  const std::vector<Case> cases = {
      {"", prefix + "line 1, column 1: unexpected end of the file"},
      {"{", prefix + "line 1, column 2: unexpected end of the file"},
      {"{\"format\": \"bad \xFF utf-8\"}", prefix + "line 1, column 17: invalid UTF-8"},
      {"{\xFF}", prefix + "line 1, column 2: invalid UTF-8"},
      {"{\n  \"format\": \"Cairnkeep snapshot\",\n  \"version\": 3,\n  \"files\": [\n    {\"path\": "
       "\"Gr\xC3\xBC\xC3\x9F\xC3\xA9\xFF\"}\n  ]\n}",
       prefix + "line 5, column 20: invalid UTF-8"},
      {"{\"format\": \"a\x01\" \"b\"}",
       prefix + "line 1, column 14: control character '\\x01' in a string must be escaped"},
      {"{\x1B[2J}", prefix + "line 1, column 2: unexpected character '\\x1B'"},
      {R"({"format" 1})", prefix + "line 1, column 11: expected ':' after a field name, found '1'"},
      {R"({"format": "Cairnkeep snapshot" "version": 3})",
       prefix + "line 1, column 33: expected ',' or '}', found '\"'"},
      {R"({"format": "Cairnkeep snapshot",})",
       prefix + "line 1, column 33: expected a field name in quotes, found '}'"},
      {R"({"comment": [1 {}]})", prefix + "line 1, column 16: expected ',' or ']', found '{'"},
      {R"({"format": )", prefix + "line 1, column 12: unexpected end of the file"},
      {R"({"format": "Cairnkeep)", prefix + "line 1, column 22: the file ends inside a string"},
      {R"({"format": "a\qb"})", prefix + "line 1, column 15: invalid escape sequence in a string"},
      {R"({"format": "\u12"})",
       prefix + "line 1, column 17: \\u in a string must be followed by four hexadecimal digits"},
      {R"({"format": "\ud800"})", prefix + "line 1, column 19: unpaired surrogate in a \\u escape"},
      {R"({"version": -})", prefix + "line 1, column 14: invalid number"},
      {R"({"version": 1e999})", prefix + "line 1, column 17: number out of range"},
      {R"({"version": tru})", prefix + "line 1, column 16: unexpected character '}'"},
      {v3("") + "}", prefix + "line 1, column 85: unexpected '}' after the end of the document"},
      // Keys come from the file too: a terminal escape in one is shown, not sent.
      {R"({"\u001b[31m": 1, "\u001b[31m": 2})", "duplicate field `\\x1B[31m`"},
  };
  for (const Case& c : cases) {
    const auto result = parse_manifest(c.text);
    // PrintToString escapes control characters and bad bytes, so a failing case does not send them
    // raw to the terminal.
    ASSERT_FALSE(result) << testing::PrintToString(c.text);
    EXPECT_EQ(result.error().message, c.message) << testing::PrintToString(c.text);
    // The JSON library begins its exception texts with "[json.exception.", so finding that here
    // would mean its wording had leaked through.
    EXPECT_EQ(result.error().message.find("json.exception"), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(result.error().message));
    // Without the cast, bytes of 0x80 and above would be negative where char is signed and would
    // fail the comparison although they are allowed.
    for (const char ch : result.error().message)
      EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << result.error().message;
  }
}

TEST(ManifestParse, FormatVersionAndScope) {
  const std::string unsupported = "unsupported Cairnkeep snapshot format";
  // An empty file list leaves the header as the only thing that can be refused.
  const auto with = [](std::string_view header) { return document(header, ""); };
  // Version 3 accepts only the shared scope, version 2 also accepts "local", and a missing scope
  // counts as "local". That is why leaving it out is fine in version 2 and refused in version 3.
  // The format name must match exactly, including case and spaces.
  run_cases({
      {"v3 shared", with(R"("format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared",)"), ""},
      {"v2 shared", with(R"("format": "Cairnkeep snapshot", "version": 2, "store_scope": "shared",)"), ""},
      {"v2 local", with(R"("format": "Cairnkeep snapshot", "version": 2, "store_scope": "local",)"), ""},
      {"v2 without scope", with(R"("format": "Cairnkeep snapshot", "version": 2,)"), ""},
      {"v3 local", with(R"("format": "Cairnkeep snapshot", "version": 3, "store_scope": "local",)"), unsupported},
      {"v3 without scope reads as local", with(R"("format": "Cairnkeep snapshot", "version": 3,)"), unsupported},
      {"v2 other scope", with(R"("format": "Cairnkeep snapshot", "version": 2, "store_scope": "cloud",)"), unsupported},
      {"v1", with(R"("format": "Cairnkeep snapshot", "version": 1, "store_scope": "shared",)"), unsupported},
      {"v4", with(R"("format": "Cairnkeep snapshot", "version": 4, "store_scope": "shared",)"), unsupported},
      {"other format", with(R"("format": "cairnkeep snapshot", "version": 3, "store_scope": "shared",)"), unsupported},
      {"format with trailing space", with(R"("format": "Cairnkeep snapshot ", "version": 3, "store_scope": "shared",)"),
       unsupported},
      // The format is judged before any path.
      {"format before paths", document(R"("format": "Cairnkeep snapshot", "version": 9,)", empty_file("../x")),
       unsupported},
  });

  // The table shows only that such a manifest is accepted; this checks the scope it ends up with.
  const auto local = parse_manifest(with(R"("format": "Cairnkeep snapshot", "version": 2,)"));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->store_scope, "local");
}

TEST(ManifestParse, PathsDigestsAndLengths) {
  // Every refusal names the path it is about.
  const auto unsafe = [](std::string_view path) {
    return "backup manifest contains an unsafe or duplicate file path: " + std::string(path);
  };
  std::vector<ParseCase> cases;
  // These strings are unescaped twice, by C++ and then by JSON: four backslashes here are one in
  // the path. The drive rule looks at the first name only and needs exactly one character before
  // the colon, so "C:/x" is refused while "a/C:x" and "ab:c/aux/a b" pass. Likewise only exact "."
  // and ".." names are refused; ".. " with a trailing space is a plain name.
  const struct {
    const char* path;  // JSON string contents
    bool safe;
  } paths[] = {
      {"level.dat", true},
      {"region/r.0.0.mca", true},
      {"region\\\\r.0.0.mca", true},  // a backslash separates too
      {"a..b/.x/x.", true},
      {"ab:c/aux/a b", true},  // awkward on Windows, but inside the folder
      {"Ünïcode/名前.dat", true},
      // Plain names, however odd: what a world on Linux may hold. Whether a
      // system can create them is asked at extraction.
      {"...", true},
      {" ", true},
      {"region/x:y.dat", true},
      {"a/C:x", true},
      {"a\\\\d:", true},
      {"a/\u00e9:x", true},
      {"a/.. /x", true},
      {"a/...", true},
      {"", false},
      {"/etc/passwd", false},
      {"\\\\evil", false},
      {"\\\\\\\\server\\\\share\\\\x", false},
      {"//server/share/x", false},
      {"C:\\\\Windows\\\\x", false},
      {"c:relative", false},
      {"C:/x", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"a\\\\..\\\\x", false},
      {".", false},
      {"./a", false},
      {"a/./b", false},
      {"a//b", false},
      {"a/", false},
      {"a\\u0000b", false},
      {"\u00e9:x", false},  // the first name reads as a drive: any one-character prefix with a colon
      {"1:notes.txt", false},
  };
  for (const auto& p : paths) {
    const std::string decoded = nlohmann::json::parse("\"" + std::string(p.path) + "\"").get<std::string>();
    cases.push_back({p.path, v3(empty_file(p.path)), p.safe ? "" : unsafe(decoded)});
  }

  // In a clash it is the second path that gets refused, and the message shows it as the manifest
  // spells it, not in its folded form.
  const auto two = [](std::string_view first, std::string_view second) {
    return v3(empty_file(first) + ", " + empty_file(second));
  };
  cases.push_back({"same path twice", two("a/b", "a/b"), unsafe("a/b")});
  cases.push_back({"same path in another case", two("Region/A.mca", "region/a.mca"), unsafe("region/a.mca")});
  cases.push_back({"same path, non-ASCII case", two("Ärger", "ärger"), unsafe("ärger")});
  // The input holds a JSON-escaped backslash, the expected message the single decoded one.
  cases.push_back({"same path with the other separator", two("a/b", "a\\\\b"), unsafe("a\\b")});
  cases.push_back({"different paths", two("a/b", "a/c"), ""});
  // Greek: a capital sigma that ends a word lowercases to the final form,
  // as Python's str.lower() has it.
  cases.push_back({"final sigma, same path", two("ΑΣ", "ας"), unsafe("ας")});
  // "ΑΣ" lowercases to "ας" with the final sigma, which differs from "ασ", so the two count as
  // different files and both are accepted.
  cases.push_back({"final sigma, other path", two("ασ", "ΑΣ"), ""});
  cases.push_back({"sigma inside a word", two("ΑΣΑ", "ασα"), unsafe("ασα")});
  // A separator ends a word too, so the capital sigma before the slash takes the final form and
  // the two paths clash.
  cases.push_back({"sigma before a separator", two("ΟΔΥΣΣΕΑΣ/x", "οδυσσεας/x"), unsafe("οδυσσεας/x")});

  const std::string c3 = chunk_entry(3, kB);
  cases.push_back({"uppercase digests", v3(file_entry("a", 3, kUpper, chunk_entry(3, kUpper))), ""});
  cases.push_back({"digest of 63", v3(file_entry("a", 0, std::string(63, 'a'), "")), unsafe("a")});
  cases.push_back({"digest of 65", v3(file_entry("a", 0, std::string(65, 'a'), "")), unsafe("a")});
  cases.push_back({"digest with g", v3(file_entry("a", 0, std::string(63, 'a') + "g", "")), unsafe("a")});
  cases.push_back(
      {"chunk digest of 63", v3(file_entry("a", 3, kA, chunk_entry(3, std::string(63, 'b')))), unsafe("a")});
  // The length is right at 64 characters, so only a check of each character can refuse this one.
  cases.push_back({"chunk digest with a space", v3(file_entry("a", 3, kA, chunk_entry(3, " " + std::string(63, 'b')))),
                   unsafe("a")});
  // The sum matches here, 0 = 0; the refusal comes from the rule that a chunk may not be empty.
  cases.push_back({"chunk of length 0", v3(file_entry("a", 0, kA, chunk_entry(0, kB))), unsafe("a")});
  // Two chunks of 3 make 6, so the neighbouring rows declare 7, 5 and then the matching 6.
  cases.push_back({"chunks one byte short", v3(file_entry("a", 7, kA, c3 + ", " + c3)), unsafe("a")});
  cases.push_back({"chunks one byte over", v3(file_entry("a", 5, kA, c3 + ", " + c3)), unsafe("a")});
  cases.push_back({"chunks add up", v3(file_entry("a", 6, kA, c3 + ", " + c3)), ""});
  cases.push_back({"length without chunks", v3(file_entry("a", 1, kA, "")), unsafe("a")});
  // The lengths are 2^64 - 1 and 3. Added in 64 bits they wrap to 2, exactly the declared length,
  // so comparing the plain sum would accept the file; the overflow itself has to be noticed.
  cases.push_back({"chunk sum wraps around 64 bits",
                   v3(file_entry("a", 2, kA, chunk_entry(18446744073709551615ull, kB) + ", " + chunk_entry(3, kB))),
                   unsafe("a")});
  run_cases(cases);
}

TEST(SafePath, ComponentsSplitOnBothSeparators) {
  const auto parts = safe_path_components("region\\sub/r.0.0.mca");
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (std::vector<std::string_view>{"region", "sub", "r.0.0.mca"}));
  EXPECT_FALSE(safe_path_components("region/../x"));
  // The identity key folds separators and letter case, beyond ASCII too, which is the same notion
  // of "same path" that the duplicate cases above expect.
  EXPECT_EQ(path_identity_key("Region\\ÄB.mca"), path_identity_key("region/äb.MCA"));
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder and cannot see files of another.
class ManifestFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(ManifestFiles, WriteThenReadLeavesNoTemporary) {
  const fs::path final_path = dir / "World latest.ckp";
  // Something already stands at the final name, so the write also has to replace an older
  // manifest.
  test::write_file(final_path, "old restore point");
  ASSERT_TRUE(write_manifest(sample_manifest(), final_path));
  EXPECT_FALSE(fs::exists(temporary_manifest_path(final_path)));
  EXPECT_EQ(test::read_file(final_path), *serialize_manifest(sample_manifest()));
  const auto read = read_manifest(final_path);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, sample_manifest());
}

TEST_F(ManifestFiles, FailuresNameTheirStepAndLeaveNothing) {
  // The parent folder does not exist and the writer must not create it. The message names the
  // temporary path because that is the file being written when it fails; only its start is
  // compared, since the system's error text follows.
  const auto unwritable = write_manifest(sample_manifest(), dir / "missing" / "a.ckp");
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().message.starts_with(
      "write snapshot manifest " + path_to_lossy_utf8(temporary_manifest_path(dir / "missing" / "a.ckp")) + ": "))
      << unwritable.error().message;
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A non-empty folder at the final name cannot be replaced by a rename.
  const fs::path blocked = dir / "b.ckp";
  // Writing a file below b.ckp turns that name into a folder with contents. The temporary can then
  // still be written beside it, and the failure moves to the commit step, which names the final
  // path and must clear the temporary away.
  test::write_file(blocked / "inside", "x");
  const auto uncommitted = write_manifest(sample_manifest(), blocked);
  ASSERT_FALSE(uncommitted);
  EXPECT_TRUE(uncommitted.error().message.starts_with("commit snapshot manifest " + path_to_lossy_utf8(blocked) + ": "))
      << uncommitted.error().message;
  EXPECT_FALSE(fs::exists(temporary_manifest_path(blocked)));

  // The writer refuses a record that the reader would refuse.
  SnapshotManifest unsafe = sample_manifest();
  // Replaces the path of the empty file. The refusal carries the reader's own message with no step
  // in front of it, and neither the final nor the temporary file remains.
  unsafe.files[1].path = "../escape";
  const auto refused = write_manifest(unsafe, dir / "c.ckp");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "backup manifest contains an unsafe or duplicate file path: ../escape");
  EXPECT_FALSE(fs::exists(dir / "c.ckp"));
  EXPECT_FALSE(fs::exists(temporary_manifest_path(dir / "c.ckp")));
}

TEST_F(ManifestFiles, SplitFormKeepsTheTemporaryUntilCommitted) {
  const fs::path final_path = dir / "a.ckp";
  // Writing and committing can be done separately: the first call returns the path of a complete,
  // readable manifest named after the final one plus ".partial", and the final name stays
  // untouched until commit_manifest moves it there. Between the two calls the temporary is left
  // for the caller to deal with.
  const auto temporary = write_temporary_manifest(sample_manifest(), final_path);
  ASSERT_TRUE(temporary);
  EXPECT_EQ(*temporary, dir / "a.ckp.partial");
  EXPECT_FALSE(fs::exists(final_path));
  ASSERT_TRUE(read_manifest(*temporary));
  ASSERT_TRUE(commit_manifest(*temporary, final_path));
  EXPECT_FALSE(fs::exists(*temporary));
  EXPECT_TRUE(read_manifest(final_path));
}

TEST_F(ManifestFiles, ReadPassesSystemErrorsThrough) {
  const auto missing = read_manifest(dir / "none.ckp");
  ASSERT_FALSE(missing);
  // The system's own text, unchanged ("No such file or directory" on Linux).
  const auto system = File::open(dir / "none.ckp", File::Mode::Read);
  // Opening the same missing path supplies the expected text, so the test does not depend on one
  // system's wording. Unlike the write errors above, a read error has no step in front of it.
  ASSERT_FALSE(system);
  EXPECT_EQ(missing.error().message, system.error().message);
}

}  // namespace
}  // namespace ck

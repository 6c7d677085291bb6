/*
 * Checks how old ZIP backups are verified, extracted and converted into restore points, mostly by
 * calling the library directly. BackupFolder lays out the place where conversion looks for ZIPs,
 * CapturingLogSink collects what conversion reports, and the listing helpers compare folders
 * before and after. Extraction from a ZIP has to come before its conversion, because a successful
 * conversion deletes the ZIP. One test runs the real program instead, since it must kill the
 * process part way. Many checks compare the complete log, so one extra line fails them.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "legacy/legacy_backup_walk.hpp"
#include "legacy/legacy_convert.hpp"
#include "legacy/restore_point.hpp"
#include "platform/path_text.hpp"
#include "tests/legacy/archive_makers.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using namespace std::string_literals;

// Keeps the log lines in the order they arrive. A lock guards the list, so log may be called from
// several threads while a test reads it. The mutex is mutable because lines() is const and still
// has to lock it.
class CapturingLogSink final : public LogSink {
 public:
  void log(std::string_view message) override {
    std::lock_guard guard(mutex_);
    lines_.emplace_back(message);
  }
  // Returns a copy made under the lock; a reference would let the caller read the list while
  // another thread appends to it.
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Every path below `root` (folders with a trailing slash), relative to it,
// `/`-separated.
std::vector<std::string> listing(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = path_to_lossy_utf8(fs::relative(entry.path(), root));
    // Brings Windows separators into the form the expected lists use, so "region\r.0.0.mca"
    // becomes "region/r.0.0.mca".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (entry.is_directory()) relative += "/";
    paths.push_back(relative);
  }
  // Directory iteration has no promised order, so two listings can only be compared once sorted.
  // The order is by byte: capitals come before "_" and that before small letters.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Looks only at the folder itself, not below it, and compares the ending with case: ".zip" does
// not match "upper.ZIP". The result is sorted so that it can be compared with a fixed list.
std::vector<std::string> files_with_extension(const fs::path& folder, std::string_view extension) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = path_to_lossy_utf8(entry.path().filename());
    if (name.ends_with(extension)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the one log line expected for a ZIP that could not be converted. Tests compare it with
// the whole log, so it also proves that nothing else was logged.
std::string conversion_error(const fs::path& zip, std::string_view message) {
  return "ERROR: could not safely convert legacy backup " + path_to_lossy_utf8(zip) + ": " + std::string(message);
}

// A world folder with what real worlds hold, plus an empty file, an empty
// folder and a name outside ASCII, which every writer must carry through.
struct SourceWorld {
  // Members are initialised in the order they are declared, and parent and world are built from
  // the ones above them. Moving dir below them would make them use an object that does not exist
  // yet.
  test::TempDir dir;
  fs::path parent = dir / "src";
  std::string name = "small";
  fs::path world = parent / "small";

  SourceWorld() {
    test::copy_fixture("worlds/small", world);
    test::write_file(world / "empty.dat", "");
    // The name is written as UTF-8 bytes, so it does not depend on the encoding of this source
    // file, and path_from_utf8 turns it into a path of the platform.
    test::write_file(world / path_from_utf8("stats/w\xc3\xb6rld \xe2\x98\x83.json"), "{\"snow\": 1}");
    // tree_contents lists files only, so this empty folder does not show up in expected(); a test
    // has to look for it on its own.
    fs::create_directories(world / "datapacks");
  }

  // What an archive of the world holds, with the world folder's name first
  // when the writer puts it there.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> expected(bool world_folder_on_top) const {
    // Reads the world from disk on each call. With the world folder on top, "empty.dat" becomes
    // "small/empty.dat".
    auto files = test::tree_contents(world);
    if (world_folder_on_top) {
      for (auto& file : files) file.first = name + "/" + file.first;
    }
    return files;
  }
};

// <backup folder>/<game id>/<world>/, where legacy ZIPs lie.
struct BackupFolder {
  // The two folders are kept apart because conversion is given the root, while the ZIPs go into
  // world_folder, two levels below it. A ZIP placed at any other depth is not taken.
  fs::path root;
  fs::path world_folder;
  explicit BackupFolder(const fs::path& at) : root(at), world_folder(at / "game-0123456789abcdef" / "World") {
    fs::create_directories(world_folder);
  }
};

// Runs the same round trip once for each archive writer, since ZIP programs differ in how they
// write names, folders and compression.
class ArchivesOfOtherPrograms : public ::testing::TestWithParam<test::ArchiveWriter> {};

TEST_P(ArchivesOfOtherPrograms, ExtractAndConvertIntoRestorePointsThatReproduceTheWorld) {
  const auto& writer = GetParam();
  CK_REQUIRE_TOOL(writer.tool);
  SourceWorld source;
  BackupFolder backups(source.dir / "backups");
  const fs::path zip = backups.world_folder / "World 01-02-2023 1200 hrs.zip";
  ASSERT_TRUE(test::make_archive(writer, source.parent, source.name, zip));
  // An archive of the world folder itself (its name on top) restores as the
  // world, not as a folder inside it.
  const auto expected = source.expected(false);

  ASSERT_TRUE(verify_backup(zip).has_value());
  const fs::path from_zip = source.dir / "from-zip";
  const auto extracted = extract_backup(zip, from_zip);
  ASSERT_TRUE(extracted) << extracted.error().message;
  EXPECT_EQ(test::tree_contents(from_zip), expected);
  // Checked separately because the comparison of files above cannot see an empty folder.
  EXPECT_TRUE(fs::is_directory(from_zip / "datapacks"));

  // Moves the ZIP's time 400 days back. Without this a restore point stamped with the current time
  // might pass the later check, which wants the time of the ZIP carried over.
  const auto zip_time = fs::last_write_time(zip) - std::chrono::hours(24 * 400);
  fs::last_write_time(zip, zip_time);
  CapturingLogSink log;
  EXPECT_EQ(convert_legacy_backups(backups.root, log), 1u);
  // An empty log means no error and also no note about ZIPs left alone.
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  const fs::path restore_point = backups.world_folder / "World 01-02-2023 1200 hrs.ckp";
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_EQ(files_with_extension(backups.world_folder, ".partial"), std::vector<std::string>{});
  ASSERT_TRUE(fs::is_regular_file(restore_point));
  EXPECT_EQ(fs::last_write_time(restore_point), zip_time);
  const auto verified = verify_backup(restore_point);
  // The message is only evaluated when the check fails, so error() is not called on a result that
  // holds a value.
  EXPECT_TRUE(verified) << verified.error().message;
  const fs::path from_snapshot = source.dir / "from-snapshot";
  const auto rebuilt = extract_backup(restore_point, from_snapshot);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_EQ(test::tree_contents(from_snapshot), expected);
}

// The writer's name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Writers, ArchivesOfOtherPrograms, ::testing::ValuesIn(test::archive_writers()),
                         [](const auto& info) { return info.param.name; });

// One archive that must be refused. The offending entry has to be the last one, because the test
// takes the name it expects in the error from there. The name also serves as the test's suffix, so
// it must be plain letters and digits.
struct MaliciousCase {
  std::string name;
  std::vector<test::RawEntry> entries;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const MaliciousCase& c, std::ostream* out) {
  *out << c.name;
}

class MaliciousArchives : public ::testing::TestWithParam<MaliciousCase> {};

TEST_P(MaliciousArchives, AreRefusedWithoutWritingOutsideAndKeepTheirZip) {
  test::TempDir dir;
  // Absolute names point into this test's own folder, so that a fault shows
  // up in its listing instead of somewhere on the machine.
  std::vector<test::RawEntry> entries = GetParam().entries;
  // Puts this test's folder in place of the marker, whose 6 characters are replaced:
  // "{here}/evil.txt" becomes an absolute path inside the temporary directory. Entries without the
  // marker stay as they are.
  for (auto& entry : entries) {
    const auto at = entry.name.find("{here}");
    if (at != std::string::npos) entry.name.replace(at, 6, dir.path().string());
  }
  const fs::path zip = dir / "bad.zip";
  ASSERT_TRUE(test::write_raw_zip(zip, entries));
  const std::string zip_bytes = test::read_file(zip);

  const fs::path destination = dir / "work" / "destination";
  fs::create_directories(destination);
  // Taken after the destination and the ZIP are created, so from here on a new path can only come
  // from the extraction.
  const auto before = listing(dir.path());
  // Every refusal names the entry it is about: the last one of each case.
  const std::string bad_name = entries.back().name;
  const auto extracted = extract_backup(zip, destination);
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().message, "backup contains an unsafe file path: " + bad_name);
  auto after = listing(dir.path());
  // Files extracted before the bad entry may remain in the destination, as level.dat may in
  // BadEntryAfterGoodOne. They are dropped from the listing, while the destination folder itself
  // stays in it, as it was there before.
  std::erase_if(after, [](const std::string& path) {
    return path.starts_with("work/destination/") && path != "work/destination/";
  });
  EXPECT_EQ(after, before);
  const auto verified = verify_backup(zip);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().message, "backup contains an unsafe file path: " + bad_name);

  // As a legacy backup it holds a world too (conversion takes only those).
  BackupFolder backups(dir / "backups");
  const fs::path legacy = backups.world_folder / "bad.zip";
  std::vector<test::RawEntry> with_level = entries;
  // Inserted at the front so that the bad entry stays last. In BadEntryAfterGoodOne level.dat now
  // appears twice, and the expected error is still the unsafe path, not the duplicate.
  with_level.insert(with_level.begin(), {"level.dat", "level"});
  ASSERT_TRUE(test::write_raw_zip(legacy, with_level));
  const std::string legacy_bytes = test::read_file(legacy);
  const auto backups_before = listing(dir.path());
  CapturingLogSink log;
  EXPECT_EQ(convert_legacy_backups(backups.root, log), 0u);
  // Conversion words its refusal differently from extraction ("legacy ZIP contains an unsafe path"
  // against "backup contains an unsafe file path"), so the two texts are checked separately.
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{conversion_error(legacy, "legacy ZIP contains an unsafe path: " + bad_name)});
  EXPECT_EQ(test::read_file(legacy), legacy_bytes);
  EXPECT_EQ(files_with_extension(backups.world_folder, ".zip"), std::vector<std::string>{"bad.zip"});
  // Objects of a good entry before the bad one may stay for the next prune;
  // nothing else may appear.
  const auto outside_store = [](std::vector<std::string> paths) {
    std::erase_if(paths, [](const std::string& path) {
      return path.starts_with("backups/.cairnkeep-store/") || path == "backups/.cairnkeep.lock";
    });
    return paths;
  };
  EXPECT_EQ(outside_store(listing(dir.path())), outside_store(backups_before));
}

// NulInName needs the s suffix: a plain literal would end at the zero byte and leave the harmless
// name "level.dat". DriveAfterTidying looks relative at first, but resolving "a/.." leaves
// "C:evil.txt", so a check made only on the raw beginning of the name would miss it.
// BadEntryAfterGoodOne shows that good entries in front do not hide a bad one.
INSTANTIATE_TEST_SUITE_P(Names, MaliciousArchives,
                         ::testing::Values(MaliciousCase{"DotDotSlash", {{"../evil.txt", "x"}}},
                                           MaliciousCase{"DotDotDeep", {{"region/../../../evil.txt", "x"}}},
                                           MaliciousCase{"DotDotBackslash", {{"..\\evil.txt", "x"}}},
                                           MaliciousCase{"Absolute", {{"{here}/evil.txt", "x"}}},
                                           MaliciousCase{"DriveLetter", {{"C:\\evil.txt", "x"}}},
                                           MaliciousCase{"DriveRelative", {{"C:evil.txt", "x"}}},
                                           // Any one character before a colon reads as a drive on
                                           // Windows, for extraction and conversion alike.
                                           MaliciousCase{"DigitDrive", {{"1:notes.txt", "x"}}},
                                           MaliciousCase{"DriveAfterTidying", {{"a/../C:evil.txt", "x"}}},
                                           MaliciousCase{"Unc", {{"\\\\server\\share\\evil.txt", "x"}}},
                                           MaliciousCase{"NulInName", {{"level.dat\0../../evil.txt"s, "x"}}},
                                           MaliciousCase{"DirectoryClimbingOut", {{"../evil-folder/", "", true}}},
                                           MaliciousCase{
                                               "BadEntryAfterGoodOne",
                                               {{"level.dat", "good"}, {"region/", "", true}, {"../evil.txt", "x"}}}),
                         [](const auto& info) { return info.param.name; });

// Each case has two names that differ as text but mean one file: by capitals, by the kind of
// separator, or by a "./" in the middle. Both copies in the last case even have the same content,
// and it is refused all the same.
TEST(LegacyConversion, PathsThatCollideAfterLowercasingAreRefusedAsTheManifestReaderWould) {
  const std::vector<std::vector<test::RawEntry>> cases = {
      {{"Level.dat", "a"}, {"level.dat", "b"}},
      {{"level.dat", "l"}, {"region\\r.0.0.mca", "a"}, {"region/r.0.0.mca", "b"}},
      {{"level.dat", "l"}, {"stats/x.json", "a"}, {"stats/./x.json", "a"}},
  };
  // The path each error names, in its tidied form: "stats/./x.json" is reported as "stats/x.json".
  const std::vector<std::string> second = {"level.dat", "region/r.0.0.mca", "stats/x.json"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& entries = cases[i];
    test::TempDir dir;
    BackupFolder backups(dir / "backups");
    const fs::path zip = backups.world_folder / "dup.zip";
    ASSERT_TRUE(test::write_raw_zip(zip, entries));
    CapturingLogSink log;
    EXPECT_EQ(convert_legacy_backups(backups.root, log), 0u) << entries[1].name;
    EXPECT_EQ(log.lines(), std::vector<std::string>{conversion_error(
                               zip, "backup manifest contains an unsafe or duplicate file path: " + second[i])});
    // A refused conversion must leave the folder as it found it: the ZIP in place, no restore
    // point and no partial file.
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(files_with_extension(backups.world_folder, ".ckp"), std::vector<std::string>{});
    EXPECT_EQ(files_with_extension(backups.world_folder, ".partial"), std::vector<std::string>{});
  }
}

// Flips one byte in the middle of the first entry's stored data.
void damage_first_entry(const fs::path& zip) {
  std::string bytes = test::read_file(zip);
  // Reads two bytes with the low one first, as ZIP stores numbers: 0x34 0x12 gives 0x1234. Going
  // through unsigned char keeps bytes from 0x80 up from turning negative and filling the upper
  // bits.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // A ZIP entry starts with a header of 30 bytes, followed by the name and an extra field whose
  // lengths stand at offsets 26 and 28. For the 16 characters of "region/r.0.0.mca" and no extra
  // field, the data starts at 46. This works only if the entry's header is the very first thing in
  // the file.
  const std::size_t data_start = 30 + u16(26) + u16(28);
  const std::size_t compressed = u32(18);
  // Catches a header that does not state the size, where the flipped byte would land outside the
  // data. An ASSERT leaves the function by a plain return, so this helper has to return void.
  ASSERT_GT(compressed, 100u);
  // XOR with a value other than zero always changes the byte, and the length stays the same, so
  // the headers and the directory still fit and only the data is wrong.
  bytes[data_start + compressed / 2] = static_cast<char>(bytes[data_start + compressed / 2] ^ 0x5a);
  test::write_file(zip, bytes);
}

TEST(LegacyConversion, ADamagedEntryFailsExtractionAndConversionAndTheZipStays) {
  std::string content;
  // Writes 0,7919,5831 and so on. The numbers jump about enough that the deflated data stays well
  // above the 100 bytes damage_first_entry asks for.
  for (int i = 0; i < 20000; ++i) content += std::to_string(i * 7919 % 10007) + ",";
  // Stored data still reads through when a byte is wrong and only the checksum gives it away,
  // while deflated data may already fail to decode. Both ways must end in an error, so its text is
  // only required not to be empty.
  for (const bool deflated : {false, true}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    test::TempDir dir;
    BackupFolder backups(dir / "backups");
    const fs::path zip = backups.world_folder / "damaged.zip";
    // The large entry comes first because that is the one the helper damages. The level.dat makes
    // the archive a world, without which conversion would leave it alone instead of failing on it.
    ASSERT_TRUE(test::write_raw_zip(zip, {{"region/r.0.0.mca", content}, {"level.dat", "fine"}}, deflated));
    damage_first_entry(zip);
    const std::string damaged = test::read_file(zip);

    // What the destination held before stays, and nothing half-written is left.
    test::write_file(dir / "out" / "region" / "r.0.0.mca", "previous");
    const auto extracted = extract_backup(zip, dir / "out");
    ASSERT_FALSE(extracted);
    EXPECT_NE(extracted.error().message, "");
    // The earlier file survives although its replacement failed, so the new data cannot have been
    // written straight over it. The list also has no level.dat: the entry after the damaged one is
    // not extracted.
    EXPECT_EQ(test::tree_contents(dir / "out"),
              (std::vector<std::pair<std::string, std::string>>{{"region/r.0.0.mca", "previous"}}));
    const auto verified = verify_backup(zip);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, extracted.error().message);

    CapturingLogSink log;
    EXPECT_EQ(convert_legacy_backups(backups.root, log), 0u);
    // Extraction, verification and conversion must all report the same message for the same
    // damage.
    EXPECT_EQ(log.lines(), std::vector<std::string>{conversion_error(zip, extracted.error().message)});
    EXPECT_EQ(test::read_file(zip), damaged);
    EXPECT_EQ(files_with_extension(backups.world_folder, ".ckp"), std::vector<std::string>{});
    EXPECT_EQ(files_with_extension(backups.world_folder, ".partial"), std::vector<std::string>{});
  }
}

TEST(LegacyConversion, FindsOnlyRegularZipFilesInWorldFoldersAndNamesWithoutReplacing) {
  test::TempDir dir;
  BackupFolder backups(dir / "backups");
  const fs::path good = dir / "good.zip";
  ASSERT_TRUE(test::write_raw_zip(good, {{"level.dat", "level"}}));
  // Puts a copy of one valid world ZIP at each place, so that only the place and the name decide
  // whether it is converted. copy_file throws if the target exists, which keeps a place from being
  // used twice by mistake.
  const auto place = [&](const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::copy_file(good, at);
  };
  // Converted: a ZIP in a world's backup folder whose usual name is taken.
  const fs::path taken = backups.world_folder / "old.zip";
  place(taken);
  test::write_file(backups.world_folder / "old.ckp", "someone else's");
  // With both the plain name and "(converted 2)" taken, the next free name is "(converted 3)",
  // which is checked below.
  test::write_file(backups.world_folder / "old (converted 2).ckp", "someone else's");
  // Left alone: objects of the store, other extensions, links, and ZIPs
  // outside a world's backup folder.
  place(backups.root / ".cairnkeep-store" / "ab" / "abcd.zip");
  place(backups.world_folder / "upper.ZIP");
  place(dir / "elsewhere" / "World" / "linked.zip");
  std::error_code link_error;
  fs::create_symlink(dir / "elsewhere" / "World" / "linked.zip", backups.world_folder / "link.zip", link_error);
  // Tried only if the first link worked, and it sets the same error code again. The flag below is
  // therefore true only when both links exist.
  if (!link_error) fs::create_directory_symlink(dir / "elsewhere", backups.root / "game-linked", link_error);
  const bool links = !link_error;  // some systems allow no links
  // Both hold a world but lie too high: directly in the backup folder and one folder down, where
  // conversion wants two.
  const fs::path top = backups.root / "top.zip";
  const fs::path one_below = backups.root / "game-0123456789abcdef" / "one-below.zip";
  place(top);
  place(one_below);

  CapturingLogSink log;
  EXPECT_EQ(convert_legacy_backups(backups.root, log), 1u);
  // One line says which ZIPs were left as they are (the walk's name order).
  EXPECT_EQ(log.lines(), std::vector<std::string>{*left_alone_note({top, one_below})});

  EXPECT_FALSE(fs::exists(taken));
  EXPECT_EQ(test::read_file(backups.world_folder / "old.ckp"), "someone else's");
  EXPECT_TRUE(verify_backup(backups.world_folder / "old (converted 3).ckp"));
  for (const fs::path& kept :
       {backups.root / ".cairnkeep-store" / "ab" / "abcd.zip", backups.world_folder / "upper.ZIP",
        dir / "elsewhere" / "World" / "linked.zip", top, one_below}) {
    EXPECT_TRUE(fs::is_regular_file(kept)) << kept;
  }
  if (links) EXPECT_TRUE(fs::is_symlink(backups.world_folder / "link.zip"));
  // A restore point here would mean that conversion followed a link out of the backup folder.
  EXPECT_EQ(files_with_extension(dir / "elsewhere" / "World", ".ckp"), std::vector<std::string>{});
  // What stays unconverted is still a readable restore point.
  EXPECT_TRUE(extract_backup(top, dir / "from-top"));
  EXPECT_EQ(test::read_file(dir / "from-top" / "level.dat"), "level");
}

}  // namespace
}  // namespace ck

namespace ck {
namespace {

// Runs `cairnkeep-cli convert` on the backup folder, killed after `seconds`
// when given; true when it ran to the end with exit code 0.
bool run_convert(const fs::path& backup_folder, std::optional<double> seconds) {
  // Builds one shell line. KILL cannot be caught, so the program gets no chance to clean up, as in
  // a crash. A killed run gives a status other than zero and so returns false, just like a run
  // that failed by itself.
  std::string command;
  if (seconds) command = fmt::format("timeout -s KILL {:.3f} ", *seconds);
  command += test::shell_quote(CAIRNKEEP_CLI_PATH) + " --backup-dir " + test::shell_quote(backup_folder) +
             " convert >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// First times a full conversion, then kills later ones at different fractions of that time. After
// each kill the world must still be there as the untouched ZIP or as a sound restore point, and a
// second, undisturbed run must finish the work.
TEST(LegacyConversion, KillingTheConversionAtAnyPointKeepsTheZipOrAVerifiedRestorePoint) {
  CK_REQUIRE_TOOL("timeout");
  CK_REQUIRE_TOOL("python3");
  SourceWorld source;
  const fs::path archive = source.dir / "archive.zip";
  const auto& writers = test::archive_writers();
  const auto writer =
      std::find_if(writers.begin(), writers.end(), [](const auto& w) { return w.name == "PythonDeflated"; });
  ASSERT_TRUE(test::make_archive(*writer, source.parent, source.name, archive));
  const std::string archive_bytes = test::read_file(archive);
  const auto expected = source.expected(false);

  // How long an undisturbed conversion takes, to spread the kills over it.
  BackupFolder timed(source.dir / "timed");
  fs::copy_file(archive, timed.world_folder / "old.zip");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_convert(timed.root, std::nullopt));
  // Includes the start of the program, as the time limit of the killed runs does too.
  const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Makes sure the timed run really converted something; the time of a run that did nothing would
  // put all kills too early.
  ASSERT_FALSE(fs::exists(timed.world_folder / "old.zip"));

  // Holds the rule of the whole test. While the ZIP exists it must be unchanged byte for byte, and
  // restore points beside it are not looked at. Once it is gone there must be at least one restore
  // point, and each one must verify and give back the full world.
  const auto check_content_kept = [&](const BackupFolder& backups, const std::string& label) {
    const fs::path zip = backups.world_folder / "old.zip";
    if (fs::exists(zip)) {
      EXPECT_EQ(test::read_file(zip), archive_bytes) << label;
      return;
    }
    const auto restore_points = files_with_extension(backups.world_folder, ".ckp");
    ASSERT_FALSE(restore_points.empty()) << label << ": neither the ZIP nor a restore point is left";
    for (const auto& name : restore_points) {
      const fs::path restore_point = backups.world_folder / path_from_utf8(name);
      EXPECT_TRUE(verify_backup(restore_point)) << label << ": " << name;
      // Lies beside the backup folder, for example run-3-out next to run-3, so that the next
      // conversion does not walk through it. It is emptied first because the check runs twice for
      // each folder and an old file would spoil the comparison.
      const fs::path out = backups.root.parent_path() / (backups.root.filename().string() + "-out");
      fs::remove_all(out);
      ASSERT_TRUE(extract_backup(restore_point, out)) << label;
      EXPECT_EQ(test::tree_contents(out), expected) << label << ": " << name;
    }
  };

  // The steps cover the start, the middle and the end of a run. For a conversion of 2 seconds,
  // 0.25 kills after half a second. The last value lies past the measured time, so that run will
  // often end by itself.
  const double fractions[] = {0.02, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 0.95, 1.1};
  for (std::size_t i = 0; i < std::size(fractions); ++i) {
    const std::string label = fmt::format("killed after {:.0f}% of a conversion", fractions[i] * 100);
    BackupFolder backups(source.dir / fmt::format("run-{}", i));
    fs::copy_file(archive, backups.world_folder / "old.zip");
    // The result is ignored because either outcome is allowed: the kill may come before or after
    // the end of the run.
    static_cast<void>(run_convert(backups.root, full * fractions[i]));
    check_content_kept(backups, label);
    // The next run finishes what the killed one began.
    EXPECT_TRUE(run_convert(backups.root, std::nullopt)) << label;
    EXPECT_FALSE(fs::exists(backups.world_folder / "old.zip")) << label;
    // Partial files the killed run may have left must be gone after the next one.
    EXPECT_EQ(files_with_extension(backups.world_folder, ".partial"), std::vector<std::string>{}) << label;
    check_content_kept(backups, label + ", then converted again");
  }
}

}  // namespace
}  // namespace ck

namespace ck {
namespace {

TEST(LegacyConversion, AZipWhoseRestorePointIsAlreadyCommittedIsNotConvertedTwice) {
  test::TempDir dir;
  BackupFolder backups(dir / "backups");
  const fs::path zip = backups.world_folder / "old.zip";
  ASSERT_TRUE(test::write_raw_zip(zip, {{"level.dat", "level"}, {"region/r.0.0.mca", std::string(70000, 'r')}}));
  // Kept outside the backup folder, so that the conversion neither takes nor deletes it.
  const fs::path copy = dir / "copy.zip";
  fs::copy_file(zip, copy);
  CapturingLogSink log;
  ASSERT_EQ(convert_legacy_backups(backups.root, log), 1u);
  const std::string committed = test::read_file(backups.world_folder / "old.ckp");

  // As after a crash between the commit and the deletion of the ZIP.
  fs::copy_file(copy, zip);
  // The ZIP counts as converted although no new restore point is written: the existing one is
  // recognised as its result and only the deletion is made up for.
  EXPECT_EQ(convert_legacy_backups(backups.root, log), 1u);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_EQ(files_with_extension(backups.world_folder, ".ckp"), std::vector<std::string>{"old.ckp"});
  // Equal bytes show that the committed restore point was left as it was, not written anew under
  // the same name.
  EXPECT_EQ(test::read_file(backups.world_folder / "old.ckp"), committed);

  // A different ZIP of the same name still gets a name of its own.
  ASSERT_TRUE(test::write_raw_zip(zip, {{"level.dat", "other"}}));
  EXPECT_EQ(convert_legacy_backups(backups.root, log), 1u);
  // The numbered name comes first because a space sorts before a dot.
  EXPECT_EQ(files_with_extension(backups.world_folder, ".ckp"),
            (std::vector<std::string>{"old (converted 2).ckp", "old.ckp"}));
}

}  // namespace
}  // namespace ck

namespace ck {
namespace {

TEST(LegacyConversion, AReadOnlyZipIsStillReplacedByItsVerifiedRestorePoint) {
  test::TempDir dir;
  BackupFolder backups(dir / "backups");
  const fs::path zip = backups.world_folder / "old.zip";
  ASSERT_TRUE(test::write_raw_zip(zip, {{"level.dat", "level"}}));
  // Takes the write permission from everyone. On Windows this marks the file read-only, which
  // blocks its deletion until the mark is removed; on POSIX systems the folder's permissions
  // decide.
  fs::permissions(zip, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  CapturingLogSink log;
  EXPECT_EQ(convert_legacy_backups(backups.root, log), 1u);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_TRUE(verify_backup(backups.world_folder / "old.ckp"));
}

}  // namespace
}  // namespace ck

namespace ck {
namespace {

// Only an archive whose entries all lie in one top folder holding level.dat,
// with nothing beside it, is read as that world folder zipped from its parent.
// Conversion takes only archives that hold a world (a level.dat at the top
// or in the one top folder); the others stay ZIPs, readable as they are.
TEST(LegacyLayout, AWorldFolderOnTopIsDroppedAndOtherLayoutsKeepTheirPaths) {
  // The restored list must be in the byte order that listing() sorts by, so "World/" stands before
  // "level.dat". The last member defaults to false, so cases without a world simply leave it out.
  struct Case {
    const char* name;
    std::vector<test::RawEntry> entries;
    std::vector<std::string> restored;  // the extracted tree, folders with a trailing slash
    bool holds_a_world = false;
  };
  // The cases change one condition at a time: a level.dat at the very top, a second top folder, a
  // loose file beside the folder, a level.dat only further down, and a folder of that name. In
  // each of these "World/" must stay in the restored paths. With level.dat at the top the archive
  // still counts as a world, so it is converted with its inner World folder intact.
  const std::vector<Case> cases = {
      {"world folder on top",
       {{"World/", "", true}, {"World/level.dat", "L"}, {"World/region/r.0.0.mca", "R"}},
       {"level.dat", "region/", "region/r.0.0.mca"},
       true},
      {"world folder on top, no folder entries",
       {{"World/level.dat", "L"}, {"World/icon.png", "I"}},
       {"icon.png", "level.dat"},
       true},
      {"level.dat at the top",
       {{"level.dat", "L"}, {"World/level.dat", "M"}},
       {"World/", "World/level.dat", "level.dat"},
       true},
      {"a second top folder",
       {{"World/level.dat", "L"}, {"__MACOSX/World/._level.dat", "M"}},
       {"World/", "World/level.dat", "__MACOSX/", "__MACOSX/World/", "__MACOSX/World/._level.dat"}},
      {"a file at the top", {{"World/level.dat", "L"}, {"notes.txt", "N"}}, {"World/", "World/level.dat", "notes.txt"}},
      {"no level.dat in the top folder",
       {{"World/region/r.0.0.mca", "R"}, {"World/sub/level.dat", "L"}},
       {"World/", "World/region/", "World/region/r.0.0.mca", "World/sub/", "World/sub/level.dat"}},
      {"level.dat is a folder",
       {{"World/level.dat/", "", true}, {"World/x", "X"}},
       {"World/", "World/level.dat/", "World/x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    BackupFolder backups(dir / "backups");
    const fs::path zip = backups.world_folder / "World 01-05-2024 1200 hrs.zip";
    ASSERT_TRUE(test::write_raw_zip(zip, c.entries));
    // Extracted before the conversion, which deletes the ZIP; the result is compared with the
    // restore point further down.
    const auto extracted = extract_backup(zip, dir / "from-zip");
    ASSERT_TRUE(extracted) << extracted.error().message;
    // Uses listing(), which also shows folders, because a case such as "World/level.dat/" differs
    // from a file only in the trailing slash.
    EXPECT_EQ(listing(dir / "from-zip"), c.restored);

    CapturingLogSink log;
    if (!c.holds_a_world) {
      EXPECT_EQ(convert_legacy_backups(backups.root, log), 0u);
      // An archive without a world is no error: it gets the note about ZIPs left alone and stays
      // where it is.
      EXPECT_EQ(log.lines(), std::vector<std::string>{*left_alone_note({zip})});
      EXPECT_TRUE(fs::exists(zip));
      continue;
    }
    ASSERT_EQ(convert_legacy_backups(backups.root, log), 1u) << testing::PrintToString(log.lines());
    const fs::path restore_point = backups.world_folder / "World 01-05-2024 1200 hrs.ckp";
    const auto rebuilt = extract_backup(restore_point, dir / "from-snapshot");
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
    // The restore point must drop or keep the top folder exactly as extraction from the ZIP did.
    EXPECT_EQ(test::tree_contents(dir / "from-snapshot"), test::tree_contents(dir / "from-zip"));
  }
}

TEST(LegacyExtraction, EntriesNamedLikeTheTemporaryFilesExtractIntact) {
  test::TempDir dir;
  const fs::path zip = dir / "names.zip";
  // The names are chosen to clash with temporary files. If "a" were first written as "a.partial",
  // it would overwrite the finished "A.partial" on a file system that ignores case. The third name
  // covers a temporary name that itself ends in .partial.
  ASSERT_TRUE(test::write_raw_zip(zip, {{"A.partial", "first"}, {"a", "second"}, {"a.partial.partial", "third"}}));
  ASSERT_TRUE(extract_backup(zip, dir / "out"));
  EXPECT_EQ(test::tree_contents(dir / "out"),
            (std::vector<std::pair<std::string, std::string>>{
                {"A.partial", "first"}, {"a", "second"}, {"a.partial.partial", "third"}}));
}

}  // namespace
}  // namespace ck

/*
 * Runs the command-line program as a child process and judges it from outside, by its exit code,
 * its printed lines and the files it leaves. The tests build folders of hand-made ZIPs in a
 * temporary directory, pass their command lines to run_cli and compare the output with exact text,
 * so a change of wording in the program shows up here. Order matters within a test: a successful
 * convert deletes its ZIP, so whatever needs the ZIP (verify, extract, the dry run) comes first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "tests/legacy/archive_makers.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// What one run left behind. The exit code starts at -1, which no POSIX shell reports through $?,
// so an unfilled result cannot pass for success.
struct CommandRun {
  int exit_code = -1;
  std::string out;
};

// Sends the arguments to the shell as they are, so callers must quote paths themselves with
// shell_quote. The exit code travels through a file because the last command of the line is echo,
// whose own status would hide that of the program. Standard error is dropped, so the returned text
// is standard output alone. Both files are overwritten by the next run, which is why their
// contents are copied into the result.
CommandRun run_cli(const test::TempDir& dir, const std::string& arguments) {
  const fs::path out = dir / "stdout.txt";
  const fs::path code = dir / "exit-code.txt";
  static_cast<void>(test::run_shell(test::shell_quote(CAIRNKEEP_CLI_PATH) + " " + arguments + " >" +
                                    test::shell_quote(out) + " 2>/dev/null; echo $? >" + test::shell_quote(code)));
  CommandRun run;
  // The file holds the number and a newline; stoi stops at the newline. It throws on an empty
  // file, so a shell line that never reached echo fails the test loudly.
  run.exit_code = std::stoi(test::read_file(code));
  run.out = test::read_file(out);
  return run;
}

TEST(ConvertCommand, RunsTheMaintenancePassAndPrintsItsLines) {
  CK_REQUIRE_TOOL("sh");  // the command lines below are POSIX shell
  test::TempDir dir;
  const fs::path backups = dir / "backups";
  const fs::path world = backups / "game-0123456789abcdef" / "World";
  // Both ZIPs hold a level.dat, so both count as worlds and convert picks up both. Only the
  // ../evil entry sets bad.zip apart.
  ASSERT_TRUE(test::write_raw_zip(world / "good.zip", {{"level.dat", "level"}, {"region/", "", true}}));
  ASSERT_TRUE(test::write_raw_zip(world / "bad.zip", {{"level.dat", "level"}, {"../evil", "x"}}));

  // A ZIP is a restore point for extract and verify before it is converted.
  const std::string zip = test::shell_quote(world / "good.zip");
  EXPECT_EQ(run_cli(dir, "verify " + zip).out, "ok " + path_to_lossy_utf8(world / "good.zip") + "\n");
  EXPECT_EQ(run_cli(dir, "extract " + zip + " " + test::shell_quote(dir / "out")).exit_code, 0);
  EXPECT_EQ(test::read_file(dir / "out" / "level.dat"), "level");
  EXPECT_TRUE(fs::is_directory(dir / "out" / "region"));
  const auto refused = run_cli(dir, "verify " + test::shell_quote(world / "bad.zip"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out,
            "FAILED " + path_to_lossy_utf8(world / "bad.zip") + ": backup contains an unsafe file path: ../evil\n");

  // The exact text fixes two things: bad.zip is reported before good.zip, and a failed restore
  // point does not stop the check of the next one.
  EXPECT_EQ(run_cli(dir, "--backup-dir " + test::shell_quote(backups) + " verify --all").out,
            "FAILED " + path_to_lossy_utf8(world / "bad.zip") + ": backup contains an unsafe file path: ../evil\nok " +
                path_to_lossy_utf8(world / "good.zip") + "\n");

  // A dry run names what would happen to each ZIP and changes nothing.
  const auto preview = run_cli(dir, "--backup-dir " + test::shell_quote(backups) + " convert --dry-run");
  EXPECT_EQ(preview.exit_code, 0);
  // The preview counts bad.zip too and therefore says "up to 2"; the real run below converts only
  // 1 of them.
  EXPECT_EQ(preview.out, "Would convert " + path_to_lossy_utf8(world / "bad.zip") + " -> " +
                             path_to_lossy_utf8(world / "bad.ckp") + "\nWould convert " +
                             path_to_lossy_utf8(world / "good.zip") + " -> " + path_to_lossy_utf8(world / "good.ckp") +
                             "\nWould convert up to 2 legacy ZIP backup(s); nothing was changed.\n");
  EXPECT_TRUE(fs::exists(world / "good.zip"));
  EXPECT_FALSE(fs::exists(world / "good.ckp"));

  const auto converted = run_cli(dir, "--backup-dir " + test::shell_quote(backups) + " convert");
  // Searches for single lines instead of comparing the whole output, since the summary lines
  // around them carry text this test does not pin down.
  EXPECT_NE(converted.out.find("Converted " + path_to_lossy_utf8(world / "good.zip") + " -> " +
                               path_to_lossy_utf8(world / "good.ckp") + "; the ZIP was deleted\n"),
            std::string::npos)
      << converted.out;
  EXPECT_EQ(converted.exit_code, 1) << "a failed conversion is a failure of the command";
  // The error line is expected on standard output: run_cli throws standard error away, so it could
  // not be found here otherwise.
  EXPECT_NE(
      converted.out.find("ERROR: could not safely convert legacy backup " + path_to_lossy_utf8(world / "bad.zip") +
                         ": legacy ZIP contains an unsafe path: ../evil\n"),
      std::string::npos)
      << converted.out;
  EXPECT_NE(converted.out.find("Converted 1 legacy ZIP backup(s) to verified incremental storage.\n"),
            std::string::npos)
      << converted.out;
  EXPECT_NE(converted.out.find("Shared verified backup chunks across "), std::string::npos) << converted.out;
  EXPECT_TRUE(fs::exists(world / "good.ckp"));
  EXPECT_FALSE(fs::exists(world / "good.zip"));
  EXPECT_TRUE(fs::exists(world / "bad.zip"));
  EXPECT_EQ(run_cli(dir, "verify " + test::shell_quote(world / "good.ckp")).exit_code, 0);
  // The restore point says it came from a ZIP.
  EXPECT_NE(test::read_file(world / "good.ckp").find("\"origin\": \"converted ZIP\""), std::string::npos);
}

// Conversion deletes the ZIPs it converts: only ZIPs that hold a world, in a
// world's backup folder and in no world, are ever taken. A backup folder set
// to a game folder keeps its worlds' datapacks; one set to a general folder
// keeps its photo albums.
TEST(ConvertCommand, OnlyWorldBackupsWhereLegacyBackupsLiveAreConverted) {
  CK_REQUIRE_TOOL("sh");
  test::TempDir dir;
  const fs::path folder = dir / "folder";
  const fs::path legacy = folder / "game-0123456789abcdef" / "World" / "World 01-02-2023 1200 hrs.zip";
  ASSERT_TRUE(test::write_raw_zip(legacy, {{"World/", "", true}, {"World/level.dat", "level"}}));
  // Two of these lie exactly as deep as the legacy ZIP, two folders below the backup folder: "old
  // copy.zip" and "album.zip". Depth alone would not spare them. The first is kept because its
  // folder is itself a world, the second because it holds no level.dat.
  const std::vector<fs::path> kept = {
      folder / "saves" / "World" / "datapacks" / "pack.zip",  // in a world
      folder / "saves" / "World" / "old copy.zip",            // in a world, holding one
      folder / "Photos" / "2023" / "album.zip",               // no world inside
      folder / "top.zip",                                     // not in a world's backup folder
  };
  // This file is what makes saves/World a world folder, so that the two ZIPs below it count as
  // lying in a world.
  test::write_file(folder / "saves" / "World" / "level.dat", "a world");
  ASSERT_TRUE(test::write_raw_zip(kept[0], {{"pack.mcmeta", "{}"}, {"data/", "", true}}));
  ASSERT_TRUE(test::write_raw_zip(kept[1], {{"level.dat", "another world"}}));
  // The name level.dat.txt only begins like the file that marks a world, so a prefix match would
  // wrongly take this album.
  ASSERT_TRUE(test::write_raw_zip(kept[2], {{"beach.jpg", "jpeg"}, {"level.dat.txt", "not it"}}));
  ASSERT_TRUE(test::write_raw_zip(kept[3], {{"level.dat", "level"}}));
  std::vector<std::string> bytes;
  for (const auto& zip : kept) bytes.push_back(test::read_file(zip));

  const auto converted = run_cli(dir, "--backup-dir " + test::shell_quote(folder) + " convert");
  EXPECT_EQ(converted.exit_code, 0) << converted.out;
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(folder / "game-0123456789abcdef" / "World" / "World 01-02-2023 1200 hrs.ckp"));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(test::read_file(kept[i]), bytes[i]) << kept[i];
    // replace_extension changes the path it is called on, so it works on a copy and the list entry
    // stays as it was.
    fs::path restore_point = kept[i];
    EXPECT_FALSE(fs::exists(restore_point.replace_extension(".ckp"))) << restore_point;
  }
  // Said once, naming them.
  const std::string note = "Left 4 ZIP file(s) untouched: they are no world backups in a world's backup folder";
  const auto at = converted.out.find(note);
  ASSERT_NE(at, std::string::npos) << converted.out;
  // Searching again from one character past the first hit finds a second copy of the note if there
  // is one.
  EXPECT_EQ(converted.out.find(note, at + 1), std::string::npos) << converted.out;

  // -q keeps only what was converted and the errors.
  ASSERT_TRUE(test::write_raw_zip(legacy, {{"level.dat", "level again"}}));
  // The legacy ZIP is back under its old name with other content, while the .ckp of the first run
  // still holds the plain name. The new restore point therefore gets "(converted 2)". Comparing
  // the whole output also shows that the note about the 4 untouched ZIPs is silent under -q.
  const auto quiet = run_cli(dir, "--backup-dir " + test::shell_quote(folder) + " -q convert");
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, "Converted " + path_to_lossy_utf8(legacy) + " -> " +
                           path_to_lossy_utf8(folder / "game-0123456789abcdef" / "World" /
                                              "World 01-02-2023 1200 hrs (converted 2).ckp") +
                           "; the ZIP was deleted\n");
}

}  // namespace
}  // namespace ck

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

struct CommandRun {
  int exit_code = -1;
  std::string out;
};

CommandRun run_cli(const test::TempDir& dir, const std::string& arguments) {
  const fs::path out = dir / "stdout.txt";
  const fs::path code = dir / "exit-code.txt";
  static_cast<void>(test::run_shell(test::shell_quote(CAIRNKEEP_CLI_PATH) + " " + arguments + " >" +
                                    test::shell_quote(out) + " 2>/dev/null; echo $? >" + test::shell_quote(code)));
  CommandRun run;
  run.exit_code = std::stoi(test::read_file(code));
  run.out = test::read_file(out);
  return run;
}

TEST(ConvertCommand, RunsTheMaintenancePassAndPrintsItsLines) {
  CK_REQUIRE_TOOL("sh");  // the command lines below are POSIX shell
  test::TempDir dir;
  const fs::path backups = dir / "backups";
  const fs::path world = backups / "game-0123456789abcdef" / "World";
  ASSERT_TRUE(test::write_raw_zip(world / "good.zip", {{"level.dat", "level"}, {"region/", "", true}}));
  ASSERT_TRUE(test::write_raw_zip(world / "bad.zip", {{"../evil", "x"}}));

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

  EXPECT_EQ(run_cli(dir, "--backup-dir " + test::shell_quote(backups) + " verify --all").out,
            "FAILED " + path_to_lossy_utf8(world / "bad.zip") + ": backup contains an unsafe file path: ../evil\nok " +
                path_to_lossy_utf8(world / "good.zip") + "\n");

  // A dry run names what would happen to each ZIP and changes nothing.
  const auto preview = run_cli(dir, "--backup-dir " + test::shell_quote(backups) + " convert --dry-run");
  EXPECT_EQ(preview.exit_code, 0);
  EXPECT_EQ(preview.out, "Would convert " + path_to_lossy_utf8(world / "bad.zip") + " -> " +
                             path_to_lossy_utf8(world / "bad.ckp") + "\nWould convert " +
                             path_to_lossy_utf8(world / "good.zip") + " -> " + path_to_lossy_utf8(world / "good.ckp") +
                             "\nWould convert up to 2 legacy ZIP backup(s); nothing was changed.\n");
  EXPECT_TRUE(fs::exists(world / "good.zip"));
  EXPECT_FALSE(fs::exists(world / "good.ckp"));

  const auto converted = run_cli(dir, "--backup-dir " + test::shell_quote(backups) + " convert");
  EXPECT_NE(converted.out.find("Converted " + path_to_lossy_utf8(world / "good.zip") + " -> " +
                               path_to_lossy_utf8(world / "good.ckp") + "; the ZIP was deleted\n"),
            std::string::npos)
      << converted.out;
  EXPECT_EQ(converted.exit_code, 1) << "a failed conversion is a failure of the command";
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

}  // namespace
}  // namespace ck

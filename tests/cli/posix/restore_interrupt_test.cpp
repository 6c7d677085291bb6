// Ctrl+C or a termination request while `cairnkeep-cli restore` extracts a
// large restore point: the program removes its staging folder, leaves the
// world as it was and exits with one line saying so.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;

using test::names_in;

bool staging_folder_exists(const fs::path& saves) {
  for (const auto& name : names_in(saves)) {
    if (name.starts_with(".World.restore-")) return true;
  }
  return false;
}

TEST(RestoreInterrupt, AStopRequestDuringTheExtractionLeavesTheWorldAsItWas) {
  // Large enough that the extraction and its flush take far longer than the
  // test needs to see the staging folder and send the signal.
  constexpr int kFiles = 3;
  constexpr std::size_t kFileBytes = 8u << 20;
  test::TempDir dir;
  test::ScopedEnvironment environment;
  environment.set("APPDATA", dir / "appdata");
  const fs::path saves = dir / "game" / "saves";
  const fs::path world = saves / "World";
  const std::string backup = path_to_lossy_utf8(dir / "backup");
  for (int i = 0; i < kFiles; ++i) {
    test::write_file(world / ("region/r." + std::to_string(i) + ".mca"),
                     test::random_text(kFileBytes, static_cast<std::uint32_t>(i)));
  }
  test::write_file(world / "level.dat", "level");
  const test::CliResult backed_up = test::run_cli({"--backup-dir", backup, "backup", path_to_lossy_utf8(world)});
  ASSERT_EQ(backed_up.exit_code, 0) << backed_up.err;
  const std::string point = backed_up.out.substr(0, backed_up.out.find('\n'));

  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    // The world as the next session left it: that is what must survive.
    test::write_file(world / "level.dat", "level after a session " + std::to_string(signal_number));
    const auto before = test::tree_contents(world);

    const pid_t pid = test::start_cli({"--backup-dir", backup, "restore", point, path_to_lossy_utf8(world)},
                                      dir / "out", dir / "err");
    ASSERT_GT(pid, 0);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!staging_folder_exists(saves) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(staging_folder_exists(saves)) << test::read_file(dir / "err");
    ::kill(pid, signal_number);
    const int exit_code = test::wait_exit_code(pid);

    EXPECT_EQ(exit_code, 1) << "-1: killed by the signal";
    EXPECT_EQ(test::read_file(dir / "err"), "the restore was interrupted; the world was left as it was\n");
    EXPECT_EQ(test::read_file(dir / "out"), "");
    EXPECT_EQ(names_in(saves), std::vector<std::string>{"World"}) << "staging folder left behind";
    EXPECT_EQ(test::tree_contents(world), before);
  }
}

}  // namespace
}  // namespace ck

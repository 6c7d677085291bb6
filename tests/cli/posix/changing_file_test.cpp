// A region file rewritten all through a backup (a game version that takes
// no lock, --allow-in-use): the real program never stores it torn. While
// another program keeps rewriting it the backup fails naming the file (or
// holds one whole state, when the writer paused for a whole read); once the
// writer has stopped, the backup holds the file as it was left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::string text(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

TEST(ChangingFile, IsNeverStoredTorn) {
  test::TempDir dir;
  const fs::path world = dir / "game/saves/World";
  const fs::path region = world / "region/r.0.0.mca";
  const std::string first = test::random_text(1u << 20, 1);
  const std::string second = test::random_text(1u << 20, 2);
  test::write_file(world / "level.dat", "level");
  test::write_file(dir / "first", first);
  test::write_file(dir / "second", second);
  test::write_file(region, first);

  // The writer: rewrites the region file in place all the time, as the game
  // does (without truncating it), 64 KiB at a time, one state after the other.
  const pid_t writer = ::fork();
  if (writer == 0) {
    const std::string script =
        "import sys\n"
        "states = [open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()]\n"
        "with open(sys.argv[1], 'r+b', buffering=0) as f:\n"
        "    while True:\n"
        "        for state in states:\n"
        "            f.seek(0)\n"
        "            for at in range(0, len(state), 65536):\n"
        "                f.write(state[at:at + 65536])\n";
    ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), text(region).c_str(), text(dir / "second").c_str(),
            text(dir / "first").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(writer, 0);
  // Once it writes.
  const auto written = fs::last_write_time(region);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::last_write_time(region) == written && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<std::string> backup = {"--backup-dir", text(dir / "backups"), "backup", text(world),
                                           "--allow-in-use"};
  // Each backup while it writes either fails naming the file or, where the
  // writer happened to pause for a whole read (a loaded machine), holds one
  // whole state of it: never a mix.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const test::CliResult during = test::run_cli(backup);
    if (during.exit_code == 1) {
      EXPECT_EQ(during.err, text(region) + " kept changing while it was read (4 tries)\n");
      continue;
    }
    ASSERT_EQ(during.exit_code, 0) << during.err;
    const fs::path out = dir / ("during-" + std::to_string(round));
    ASSERT_EQ(test::run_cli({"extract", during.out.substr(0, during.out.find('\n')), text(out)}).exit_code, 0);
    const std::string stored = test::read_file(out / "region/r.0.0.mca");
    EXPECT_TRUE(stored == first || stored == second) << "a torn region file was stored";
  }
  ::kill(writer, SIGKILL);
  (void)test::wait_exit_code(writer);

  // Quiet again (the writer stopped anywhere): one whole state is stored.
  const std::string now = test::read_file(region);
  const test::CliResult whole = test::run_cli(backup);
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const fs::path out = dir / "out";
  ASSERT_EQ(test::run_cli({"extract", whole.out.substr(0, whole.out.find('\n')), text(out)}).exit_code, 0);
  EXPECT_TRUE(test::read_file(out / "region/r.0.0.mca") == now);
}

}  // namespace
}  // namespace ck

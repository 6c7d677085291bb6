/*
 * Checks a log that writes each message as one line, a clock value in brackets followed by the
 * text, to a file and, if given one, to an echo stream. The tests pass in a clock that returns a
 * constant, so the expected text is exact. They read the file back while the log object may still
 * be alive, so a line has to be on disk once the call that logs it returns. The last test covers
 * the conversion from a time point to whole seconds.
 */
#include "monitor/monitor_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

TEST(MonitorLog, TheFirstMessageCreatesTheFolderAndLaterOnesAppendInOrder) {
  test::TempDir dir;
  const auto file = dir / "settings" / "deeper" / "monitor.log";
  MonitorLog log(file, nullptr, [] { return std::uint64_t{1700000000}; });
  log.log("Monitor started from the dashboard.");
  EXPECT_EQ(test::read_file(file), "[1700000000] Monitor started from the dashboard.\n");

  // Same second, each on its own line, in order.
  log.log("Watching game folder: /games/one");
  // An empty message still makes a line: the stamp, a space and the line break.
  log.log("");
  EXPECT_EQ(test::read_file(file),
            "[1700000000] Monitor started from the dashboard.\n"
            "[1700000000] Watching game folder: /games/one\n"
            "[1700000000] \n");
}

TEST(MonitorLog, KeepsWhatIsAlreadyInTheFile) {
  test::TempDir dir;
  const auto file = dir / "monitor.log";
  test::write_file(file, "[1] from an earlier run\n");
  MonitorLog(file, nullptr, [] { return std::uint64_t{2}; }).log("next");
  EXPECT_EQ(test::read_file(file), "[1] from an earlier run\n[2] next\n");
}

TEST(MonitorLog, AnUnwritableLogDropsTheMessageButStillEchoesIt) {
  test::TempDir dir;
  fs::create_directories(dir / "monitor.log");  // a folder where the file should be
  test::write_file(dir / "blocker", "");
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  // Two different failures: the first path is itself a folder, the second has a plain file where
  // its parent folder would have to be.
  for (const auto& file : {dir / "monitor.log", dir / "blocker" / "monitor.log"}) {
    MonitorLog log(file, echo, [] { return std::uint64_t{5}; });
    log.log("still shown");
  }
  std::rewind(echo);
  char buffer[128] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, echo);
  std::fclose(echo);
  // Both logs wrote to the one stream in turn, so the first must leave it open when it is
  // destroyed.
  EXPECT_EQ(std::string(buffer, n), "[5] still shown\n[5] still shown\n");
  EXPECT_TRUE(fs::is_directory(dir / "monitor.log"));
}

TEST(MonitorLog, EchoesEveryLineAsWrittenToTheFile) {
  test::TempDir dir;
  const auto file = dir / "monitor.log";
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  MonitorLog log(file, echo, [] { return std::uint64_t{9}; });
  log.log("Detected active world: /w");
  log.log("World session ended: /w");
  std::rewind(echo);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, echo);
  std::fclose(echo);
  EXPECT_EQ(std::string(buffer, n), test::read_file(file));
}

TEST(MonitorLog, LinesFromConcurrentThreadsNeverInterleave) {
  test::TempDir dir;
  const auto file = dir / "monitor.log";
  MonitorLog log(file, nullptr, [] { return std::uint64_t{3}; });
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(test::read_file(file));
  std::set<std::string> seen;
  std::vector<int> next(kThreads, 0);
  for (std::string line; std::getline(lines, line);) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[3] thread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << "each thread's lines stay in order";
    seen.insert(line);
  }
  // 8 threads times 200 lines gives 1600 different lines; a lost or repeated one makes the set
  // smaller.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(UnixSeconds, IsZeroBeforeNineteenSeventy) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // The result is unsigned, so a day before 1970 has to become 0 instead of wrapping to a huge
  // number. The last case shows that 999 ms are cut off, not rounded up.
  const struct {
    system_clock::time_point time;
    std::uint64_t expected;
  } cases[] = {
      {system_clock::time_point(seconds(-86400)), 0},
      {system_clock::time_point(seconds(0)), 0},
      {system_clock::time_point(seconds(1700000000)) + std::chrono::milliseconds(999), 1700000000},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_seconds(c.time), c.expected);
}

}  // namespace
}  // namespace ck

// cairnkeep-cli monitor in a terminal, as a person runs it: the real program
// on a pseudo-terminal of its own, a play session of a large world (a sparse
// file of many gigabytes, read and hashed like any other), and Ctrl+C typed
// while the backup shows its progress. The backup runs at background
// priority, progress and all, and Ctrl+C ends the program within a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/lock_holder.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program with a pseudo-terminal as its controlling terminal and its
// stdin, stdout and stderr.
class TerminalChild {
 public:
  TerminalChild(const std::vector<std::string>& arguments, const fs::path& appdata) {
    std::vector<std::string> all = {CAIRNKEEP_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::setenv("APPDATA", appdata.c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TerminalChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] const std::string& screen() const { return screen_; }
  // The end of it, for a failure message (the progress line redraws often).
  [[nodiscard]] std::string last_lines() const {
    return screen_.size() > 1500 ? "…" + screen_.substr(screen_.size() - 1500) : screen_;
  }

  // What a person types; the terminal turns Ctrl+C into SIGINT for the program.
  void type(std::string_view keys) const { (void)::write(master_, keys.data(), keys.size()); }

  // Reads what the program prints until `text` has appeared or the time is up.
  bool wait_for(std::string_view text, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (screen_.find(text) == std::string::npos) {
      if (Clock::now() >= deadline || !read_some(50ms)) return screen_.find(text) != std::string::npos;
    }
    return true;
  }

  // The exit code, or -1 when the program did not exit normally.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    while (read_some(0ms)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // False once the terminal has no writer left.
  bool read_some(std::chrono::milliseconds timeout) {
    pollfd entry{master_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return ready == 0;
    char buffer[4096];
    const ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
};

struct ThreadPriority {
  int nice = 0;
  int policy = SCHED_OTHER;
  int io_class = 0;  // 3: idle
};

// Every thread of the process, as the system schedules it.
std::vector<ThreadPriority> thread_priorities(pid_t pid) {
  std::vector<ThreadPriority> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    const pid_t tid = std::atoi(entry.path().filename().c_str());
    ThreadPriority priority;
    errno = 0;
    priority.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    priority.policy = ::sched_getscheduler(tid);
    constexpr int kWhoProcess = 1;  // IOPRIO_WHO_PROCESS: one thread, by its id
    const long io = ::syscall(SYS_ioprio_get, kWhoProcess, tid);
    priority.io_class = io < 0 ? -1 : static_cast<int>(io >> 13);
    found.push_back(priority);
  }
  return found;
}

TEST(MonitorInATerminal, CtrlCDuringTheBackupOfALargeWorldEndsItWithinASecondAtBackgroundPriority) {
  if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::TempDir dir;
  const fs::path game = dir / "game";
  const fs::path world = game / "saves" / "Large World";
  const fs::path backups = dir / "backups";
  test::write_file(world / "level.dat", "level");
  // 8 GiB that take no room: the backup reads and hashes every byte.
  fs::create_directories(world / "region");
  { std::ofstream(world / "region" / "r.0.0.mca"); }
  fs::resize_file(world / "region" / "r.0.0.mca", std::uintmax_t{8} << 30);

  auto game_holds = test::LockHolder::start(world / "session.lock");
  ASSERT_TRUE(game_holds);
  TerminalChild cli({"monitor", "--game-dir", game.native(), "--backup-dir", backups.native()}, dir / "appdata");
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(cli.wait_for("Detected active world: ", 20s)) << cli.last_lines();
  game_holds->release();

  // The progress line, drawn on the terminal while the backup reads.
  ASSERT_TRUE(cli.wait_for("World session ended: ", 20s)) << cli.last_lines();
  ASSERT_TRUE(cli.wait_for(" MiB (", 60s)) << cli.last_lines();

  // The threads that read, hash and compress (and the monitor's own) are
  // at background priority while the progress is shown.
  int background = 0;
  for (const auto& thread : thread_priorities(cli.pid())) {
    if (thread.nice >= 10 && thread.policy == SCHED_IDLE && thread.io_class == 3) ++background;
  }
  EXPECT_GE(background, 2) << "threads at nice 10, SCHED_IDLE and the idle I/O class";

  const auto typed = Clock::now();
  cli.type("\x03");
  const int exit_code = cli.wait();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed);
  RecordProperty("ctrl_c_to_exit_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, 1000ms) << cli.last_lines();
  EXPECT_EQ(exit_code, 0) << cli.last_lines();
  EXPECT_NE(cli.screen().find("Backup stopped before it was complete: " + world.native()), std::string::npos)
      << cli.last_lines();
  EXPECT_NE(cli.screen().find("Monitor stopped from the command line."), std::string::npos) << cli.last_lines();
}

}  // namespace
}  // namespace ck

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/lock_holder.hpp"

#ifndef CAIRNKEEP_JAVA
#define CAIRNKEEP_JAVA ""
#endif
#ifndef CAIRNKEEP_LOCK_HOLDER_CLASSPATH
#define CAIRNKEEP_LOCK_HOLDER_CLASSPATH ""
#endif

namespace ck::test {

struct LockHolder::Process {
  pid_t pid = -1;
  int to_child = -1;    // the holder's stdin
  int from_child = -1;  // the holder's stdout
};

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads one line; empty when the child closed its output first.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line.push_back(c);
  }
}

void wait_for_exit(LockHolder::Process& process) {
  if (process.pid < 0) return;
  int status = 0;
  while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
  }
  process.pid = -1;
}

}  // namespace

std::string LockHolder::unavailable_reason() {
  if (std::string(CAIRNKEEP_JAVA).empty() || std::string(CAIRNKEEP_LOCK_HOLDER_CLASSPATH).empty()) {
    return "Java (java and javac) was not found when the build was configured; the game's lock holder needs it";
  }
  return {};
}

std::unique_ptr<LockHolder> LockHolder::start(const std::filesystem::path& session_lock) {
  if (const auto reason = unavailable_reason(); !reason.empty()) {
    ADD_FAILURE() << reason;
    return nullptr;
  }
  int input[2];
  int output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return nullptr;
  }
  // Only the child's own ends survive exec (dup2 clears the flag on them).
  for (const int fd : {input[0], input[1], output[0], output[1]}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Everything the child needs is built before fork().
  std::vector<std::string> arguments = {CAIRNKEEP_JAVA,
                                        "-Xshare:auto",
                                        "-XX:TieredStopAtLevel=1",
                                        "-XX:+UseSerialGC",
                                        "-cp",
                                        CAIRNKEEP_LOCK_HOLDER_CLASSPATH,
                                        "SessionLockHolder",
                                        session_lock.native()};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  auto process = std::make_unique<Process>();
  process->pid = pid;
  process->to_child = input[1];
  process->from_child = output[0];
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close_fd(process->to_child);
    close_fd(process->from_child);
    return nullptr;
  }
  std::unique_ptr<LockHolder> holder(new LockHolder(std::move(process)));
  const std::string answer = read_line(holder->process_->from_child);
  if (answer != "locked") {
    ADD_FAILURE() << "the lock holder did not take the lock of " << session_lock << " (it said \"" << answer << "\")";
    holder->release();
    return nullptr;
  }
  return holder;
}

LockHolder::LockHolder(std::unique_ptr<Process> process) : process_(std::move(process)) {}

LockHolder::~LockHolder() {
  release();
}

void LockHolder::release() {
  close_fd(process_->to_child);  // end of input: the holder lets go and exits
  wait_for_exit(*process_);
  close_fd(process_->from_child);
}

}  // namespace ck::test

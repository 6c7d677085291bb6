/*
 * Runs a Java class as a child process and exchanges lines with it over two pipes. start keeps the
 * parent's ends, which read_line and write_line use; stop closes the child's input, waits for it
 * to exit and then closes its output. Closed descriptors and a reaped pid become -1, so a second
 * stop does nothing.
 */
#include "tests/support/posix/java_child.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef CAIRNKEEP_JAVA
#define CAIRNKEEP_JAVA ""
#endif
#ifndef CAIRNKEEP_LOCK_HOLDER_CLASSPATH
#define CAIRNKEEP_LOCK_HOLDER_CLASSPATH ""
#endif

namespace ck::test {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string JavaChild::unavailable_reason() {
  if (std::string(CAIRNKEEP_JAVA).empty() || std::string(CAIRNKEEP_LOCK_HOLDER_CLASSPATH).empty()) {
    return "Java (java and javac) was not found when the build was configured; the game's stand-ins need it";
  }
  return {};
}

// True means the fork worked, not that Java runs: if exec fails, the child exits with 127 and
// read_line finds the end of output.
bool JavaChild::start(const std::string& main_class, const std::vector<std::string>& arguments) {
  if (const auto reason = unavailable_reason(); !reason.empty()) {
    ADD_FAILURE() << reason;
    return false;
  }
  int input[2];
  int output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  // Only the child's own ends survive exec (dup2 clears the flag on them).
  for (const int fd : {input[0], input[1], output[0], output[1]}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Everything the child needs is built before fork().
  std::vector<std::string> all = {CAIRNKEEP_JAVA,     "-Xshare:auto", "-XX:TieredStopAtLevel=1",
                                  "-XX:+UseSerialGC", "-cp",          CAIRNKEEP_LOCK_HOLDER_CLASSPATH,
                                  main_class};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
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
  // Stored before the fork result is checked, so that stop() can close both ends on failure.
  to_child_ = input[1];
  from_child_ = output[0];
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    stop();
    return false;
  }
  pid_ = pid;
  return true;
}

// Reads byte by byte so that nothing past the newline is taken from the pipe. An empty result
// means a blank line or the end of output.
std::string JavaChild::read_line() {
  std::string line;
  char c = 0;
  while (from_child_ >= 0) {
    const ssize_t n = ::read(from_child_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

void JavaChild::write_line(const std::string& line) {
  const std::string text = line + "\n";
  if (to_child_ >= 0) (void)!::write(to_child_, text.data(), text.size());
}

void JavaChild::stop() {
  close_fd(to_child_);  // end of input: the child lets go and exits
  if (pid_ >= 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // Closed only after the wait, so the child can still write while it shuts down.
  close_fd(from_child_);
}

}  // namespace ck::test

// Runs the real cairnkeep-cli (CAIRNKEEP_CLI_PATH, defined for every test
// program) as a child process for the command tests: to completion with
// stdout and stderr captured apart (from an argument list, or from a line of
// shell words, for tests that redirect or set variables), or in the
// background to be stopped or killed part way. POSIX only; header only, so
// that it sees the test program's CAIRNKEEP_CLI_PATH. Used from one test
// thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck::test {

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Variables set in the child only, as name and value.
using CliEnvironment = std::vector<std::pair<std::string, std::string>>;

// Starts the program with stdout and stderr sent to the given files.
inline pid_t start_cli(const std::vector<std::string>& arguments, const std::filesystem::path& out,
                       const std::filesystem::path& err, const CliEnvironment& environment = {}) {
  std::vector<std::string> all = {CAIRNKEEP_CLI_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code, or -1 when the program did not exit normally.
inline int wait_exit_code(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline CliResult run_cli(const std::vector<std::string>& arguments) {
  TempDir capture;
  const pid_t pid = start_cli(arguments, capture / "out", capture / "err");
  CliResult result;
  result.exit_code = wait_exit_code(pid);
  result.out = read_file(capture / "out");
  result.err = read_file(capture / "err");
  return result;
}

// `'<cli>' ARGUMENTS` run by /bin/sh: ARGUMENTS are shell words, so they may
// quote, redirect stdin ("< file") or be preceded by nothing else.
inline CliResult run_cli_line(const std::string& arguments) {
  TempDir capture;
  const std::string command = std::string("'") + CAIRNKEEP_CLI_PATH + "' " + arguments + " >'" +
                              (capture / "out").string() + "' 2>'" + (capture / "err").string() + "'";
  CliResult result;
  const int status = std::system(command.c_str());
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(capture / "out");
  result.err = read_file(capture / "err");
  return result;
}

// The program in the background, its stdout and stderr going to files;
// killed (SIGKILL) and waited for when it is dropped still running.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& arguments, const std::filesystem::path& out,
             const std::filesystem::path& err, const CliEnvironment& environment = {})
      : pid_(start_cli(arguments, out, err, environment)) {}
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  void terminate() const { ::kill(pid_, SIGTERM); }
  // The exit code, or -1 when the program did not exit normally.
  int wait() {
    const int code = wait_exit_code(pid_);
    pid_ = -1;
    return code;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace ck::test

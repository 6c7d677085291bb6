// Runs the real cairnkeep-cli as a child process for the command tests:
// to completion with stdout and stderr captured apart, or in the background
// to be killed part way.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck::test {

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Starts the program with stdout and stderr sent to the given files.
inline pid_t start_cli(const std::vector<std::string>& arguments, const std::filesystem::path& out,
                       const std::filesystem::path& err) {
  std::vector<std::string> all = {CAIRNKEEP_CLI_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

inline int wait_exit_code(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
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

}  // namespace ck::test

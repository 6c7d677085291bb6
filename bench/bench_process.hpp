// Helpers of the whole-program benchmarks: running a child program with its
// output captured and timing it, folder sizes and copies, medians, and the
// number of cores this process may use (taskset). POSIX only.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ck::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ChildRun {
  int exit_code = -1;
  double seconds = 0;
  std::string out;  // the first line of its standard output
};

// Starts a program with stdout sent to `out_path` and stderr discarded.
inline pid_t start_child(const std::vector<std::string>& args, const std::filesystem::path& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    return -1;
  }
  return pid;
}

inline int wait_child(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline ChildRun run(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  const std::filesystem::path out_path = scratch / "child.out";
  ChildRun result;
  const auto start = Clock::now();
  const pid_t pid = start_child(args, out_path);
  if (pid < 0) return result;
  result.exit_code = wait_child(pid);
  result.seconds = seconds_since(start);
  std::ifstream in(out_path);
  std::getline(in, result.out);
  return result;
}

inline ChildRun must_run(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  ChildRun r = run(args, scratch);
  if (r.exit_code != 0) {
    std::fprintf(stderr, "failed (%d):", r.exit_code);
    for (const auto& a : args) std::fprintf(stderr, " %s", a.c_str());
    std::fprintf(stderr, "\n");
    std::exit(1);
  }
  return r;
}

inline std::uint64_t tree_bytes(const std::filesystem::path& root) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  }
  return total;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The cores this process may run on (taskset narrows them).
inline unsigned usable_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

// The machine's load: the 1-minute load average.
inline double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

}  // namespace ck::bench

/*
 * Runs a child program with posix_spawn, its input empty and its output and error streams on two
 * pipes. One poll loop on the calling thread drains both, gathering output in the outcome and
 * passing error text through LineSplitter to the handler. The same loop asks the stop test and
 * ends the child if told to. Once both pipes are closed the child is reaped for its exit code. A
 * separate search finds programs on PATH.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/known_folders.hpp"
#include "platform/line_splitter.hpp"
#include "platform/path_text.hpp"

extern char** environ;

namespace ck {
namespace {

using namespace std::chrono_literals;

// Closes a descriptor once, when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  // Setting fd_ to -1 makes a second call harmless, so an early reset and the destructor never
  // close a number that has since been reused.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The spawn settings that undo what the parent may have changed: no blocked
// signals, and the stop signals back at their defaults.
struct SpawnSettings {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSettings() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

Result<ChildOutcome> run_child_process(const std::filesystem::path& program, std::span<const std::string> arguments,
                                       const ChildLineHandler& on_error_line, const ChildStopTest& stop) {
  const auto cannot_start = [&program](int error) {
    return fail("could not start {}: {}", path_to_lossy_utf8(program), std::strerror(error));
  };
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of other programs started meanwhile; a stray copy of a write
  // end would hold back end of file.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return cannot_start(errno);
  // Each end gets its owner at once, so a later failure closes it on return.
  Descriptor out_read(out_pipe[0]);
  Descriptor out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return cannot_start(errno);
  Descriptor err_read(err_pipe[0]);
  Descriptor err_write(err_pipe[1]);

  SpawnSettings spawn;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  // An ignored signal stays ignored across exec, so without this the child could inherit that from
  // the parent.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates on 1 and 2 do not carry close-on-exec, so they survive while the original pipe
  // ends close.
  posix_spawn_file_actions_adddup2(&spawn.actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, err_write.get(), 2);

  std::string program_text = program.native();
  // argv needs writable strings. The pointers lead into these copies, which must stay alive and
  // unmoved until posix_spawn returns.
  std::vector<std::string> owned(arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (const int error =
          ::posix_spawn(&pid, program_text.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
      error != 0) {
    // posix_spawn returns its error number instead of setting errno.
    return cannot_start(error);
  }
  // The parent's write ends must go now, or the reads below would never see end of file and the
  // loop would not finish.
  out_write.reset();
  err_write.reset();

  ChildOutcome outcome;
  LineSplitter lines(on_error_line);
  bool out_open = true;
  bool err_open = true;
  std::optional<std::chrono::steady_clock::time_point> terminated_at;
  char buffer[65536];
  while (out_open || err_open) {
    // Once the test has said stop it is not asked again, and SIGTERM is sent a single time.
    if (!terminated_at && (stop && stop())) {
      ::kill(pid, SIGTERM);
      terminated_at = std::chrono::steady_clock::now();
      outcome.stopped = true;
    }
    // A child that keeps its pipes open more than two seconds after SIGTERM is killed. It is not
    // yet reaped, so pid still names it.
    if (terminated_at && std::chrono::steady_clock::now() - *terminated_at > 2s) {
      ::kill(pid, SIGKILL);
    }
    pollfd fds[2];
    nfds_t count = 0;
    // A closed pipe is left out, since poll would report its hang-up at once every round and spin.
    if (out_open) fds[count++] = pollfd{out_read.get(), POLLIN, 0};
    if (err_open) fds[count++] = pollfd{err_read.get(), POLLIN, 0};
    // The 100 ms limit lets a silent child still be stopped promptly.
    const int ready = ::poll(fds, count, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      // A hang-up is read as well: bytes may remain in the pipe, and the read that returns 0 marks
      // it closed.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      const bool is_out = fds[i].fd == out_read.get();
      if (got <= 0) {
        (is_out ? out_open : err_open) = false;
        continue;
      }
      if (is_out) {
        outcome.output.append(buffer, static_cast<std::size_t>(got));
      } else {
        lines.add(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  lines.finish();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and reports -1.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const auto path = environment_path("PATH");
  if (!path || name.empty()) return std::nullopt;
  const std::string& folders = path->native();
  std::size_t start = 0;
  // For "/a:/b" the entries start at 0 and 3; start then becomes 6, past the size of 5, and the
  // loop ends.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry means the working folder, which is never searched here.
    if (end > start) {
      const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
      struct stat info {};
      // Folders often carry the execute bit too, so the regular-file test is needed besides
      // access.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace ck

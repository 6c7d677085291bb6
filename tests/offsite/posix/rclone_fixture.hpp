// rclone for the off-site tests: its configuration in a file of the test's
// own (RCLONE_CONFIG), remotes of the local backend, and a real SFTP server
// (`rclone serve sftp` on 127.0.0.1, a free port of its choice, a user and
// a password) started and killed by the test. Tests skip, saying why, when
// rclone is not installed (scripts/install-deps.sh installs it).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "offsite/rclone_target.hpp"
#include "platform/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace ck::test {

inline std::optional<std::filesystem::path> rclone_program() {
  return find_program_on_path("rclone");
}

#define CK_REQUIRE_RCLONE()                                                                                 \
  do {                                                                                                      \
    if (!::ck::test::rclone_program()) GTEST_SKIP() << "rclone is not installed (scripts/install-deps.sh)"; \
  } while (false)

// rclone's configuration for one test: a file of its own.
class RcloneConfig {
 public:
  RcloneConfig() { environment_.set("RCLONE_CONFIG", dir_ / "rclone.conf"); }
  [[nodiscard]] std::filesystem::path cache() const { return dir_ / "cache"; }

  void add_local(const std::string& name) {
    sections_ += "[" + name + "]\ntype = local\n\n";
    write();
  }
  void add_sftp(const std::string& name, int port, const std::string& user, const std::string& password) {
    sections_ += "[" + name + "]\ntype = sftp\nhost = 127.0.0.1\nport = " + std::to_string(port) + "\nuser = " + user +
                 "\npass = " + obscured(password) + "\nshell_type = none\n\n";
    write();
  }

 private:
  static std::string obscured(const std::string& password) {
    const std::vector<std::string> arguments{"obscure", password};
    auto run = run_child_process(*rclone_program(), arguments, {});
    std::string text = run ? run->output : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  void write() const { write_file(dir_ / "rclone.conf", sections_); }

  TempDir dir_;
  ScopedEnvironment environment_;
  std::string sections_;
};

// `rclone serve sftp FOLDER` on 127.0.0.1 with a user and a password; the
// port is the one it chose, read from its log.
class SftpServer {
 public:
  SftpServer(std::filesystem::path folder, const std::filesystem::path& cache, std::string user, std::string password)
      : folder_(std::move(folder)), log_file_(cache.parent_path() / ("sftp-" + std::to_string(++started_) + ".log")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments{rclone_program()->string(),
                                       "serve",
                                       "sftp",
                                       "--addr",
                                       "127.0.0.1:0",
                                       "--user",
                                       user,
                                       "--pass",
                                       password,
                                       folder_.string(),
                                       "--cache-dir",
                                       cache.string()};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Its log until it says where it listens.
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      const std::string said = read_file(log_file_);
      std::smatch match;
      if (std::regex_search(said, match, listening)) {
        port_ = std::stoi(match[1]);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SftpServer() { kill(); }
  SftpServer(const SftpServer&) = delete;
  SftpServer& operator=(const SftpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] bool running() const { return pid_ > 0 && port_ > 0; }
  // Ends the server at once, as a crash or a pulled cable would.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::filesystem::path log_file_;
  int port_ = 0;
  static inline int started_ = 0;
};

}  // namespace ck::test

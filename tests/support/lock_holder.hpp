// LockHolder: a child process that holds a world's `session.lock` with the
// game's own kind of lock (on POSIX a small Java program doing what the game
// does; on Windows lock_holder.exe, which takes the lock the game's Java
// runtime takes there), so that tests see exactly what the monitor and the
// restore see in play.
//
// Needs Java on POSIX; tests call unavailable_reason() and skip when it says
// why not.
// Used from one test thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ck::test {

class LockHolder {
 public:
  // Empty when holders can be started here; otherwise why not.
  [[nodiscard]] static std::string unavailable_reason();

  // Starts a holder and returns once it holds the lock (the file is created
  // when absent). On failure adds a test failure and returns nullptr.
  [[nodiscard]] static std::unique_ptr<LockHolder> start(const std::filesystem::path& session_lock);

  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder();

  // Lets the lock go and returns once the holder has exited.
  void release();

  struct Process;

 private:
  explicit LockHolder(std::unique_ptr<Process> process);
  std::unique_ptr<Process> process_;
};

}  // namespace ck::test

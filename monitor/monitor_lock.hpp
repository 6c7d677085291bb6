// MonitorLock: one monitor at a time for each game folder on this machine.
//
// Two monitors of one folder undo each other: over a server's console one
// sends save-on while the other still waits for its flush, and both back the
// same sessions up. So every run of the monitor, the dashboard's and the
// command line's alike and whatever user runs it, holds the lock file
//   <game folder>/.cairnkeep-monitor.lock
// (platform/file_lock.hpp, a record lock that others may read through) for
// its whole run, and a monitor that finds one of its game folders held
// refuses to start, naming the monitor that holds it. The file is never
// deleted. While it is held, it says who holds it, as JSON:
//   {"pid": 1234, "program": "cairnkeep-cli monitor", "started": 1767100000}
// (started: Unix seconds), so that any other process (a second monitor, a
// dashboard that wants to show whose monitor watches) can read it with
// monitor_lock_holder().
//
// A game folder in which the lock file cannot be made (read-only to this
// user, a file system that refuses locks) is watched without the lock; the
// run says so in its log.
//
// A MonitorLock belongs to the monitor's thread; monitor_lock_holder is a
// plain read, safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/file_lock.hpp"

namespace ck {

inline constexpr std::string_view kMonitorLockName = ".cairnkeep-monitor.lock";

// The monitor that holds (or last held) a game folder's lock.
struct MonitorHolder {
  std::uint64_t pid = 0;
  std::string program;        // "cairnkeep" (the dashboard) or "cairnkeep-cli monitor"
  std::uint64_t started = 0;  // Unix seconds

  friend bool operator==(const MonitorHolder&, const MonitorHolder&) = default;
};

[[nodiscard]] std::filesystem::path monitor_lock_path(const std::filesystem::path& game_folder);

// The holder a lock file names, when it is held and its content can be read.
[[nodiscard]] std::optional<MonitorHolder> monitor_lock_holder(const std::filesystem::path& game_folder);

class MonitorLock {
 public:
  // Takes the lock of every game folder and writes `self` into each. When
  // another process holds one, fails (holding none) with "another monitor
  // already watches {folder}: process {pid} ({program}, started {local
  // time})", or "another monitor already watches {folder}" when it cannot
  // tell which. A folder that does not exist holds no worlds and needs no
  // lock; one whose lock cannot be taken otherwise is left unlocked, and
  // problems() says why.
  [[nodiscard]] static Result<MonitorLock> acquire(const std::vector<std::filesystem::path>& game_folders,
                                                   const MonitorHolder& self);

  // One line for each game folder watched without the lock.
  [[nodiscard]] const std::vector<std::string>& problems() const { return problems_; }

  MonitorLock(MonitorLock&&) noexcept = default;
  MonitorLock& operator=(MonitorLock&&) noexcept = default;

 private:
  MonitorLock() = default;
  std::vector<FileLock> locks_;
  std::vector<std::string> problems_;
};

}  // namespace ck

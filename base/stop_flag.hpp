// StopFlag: a request to stop long work, shared between the thread that asks
// (the dashboard's STOP button, Ctrl+C of the command line, closing the
// window) and the threads that do the work.
//
// Long storage operations (backups, conversion, consolidation, pruning,
// extraction, the wait for the backup-folder lock) take a `const StopFlag*`
// (null: never stopped) and look at it between chunks; a stopped operation
// commits nothing partial and fails with kStoppedMessage. Setting the flag
// wakes every wait_for at once. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "base/result.hpp"

namespace ck {

inline constexpr std::string_view kStoppedMessage = "stopped on request";

class StopFlag {
 public:
  void request();
  [[nodiscard]] bool is_set() const { return set_.load(std::memory_order_acquire); }
  // Sleeps for `timeout` or until the flag is set; true when it is set.
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  std::atomic<bool> set_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
};

[[nodiscard]] inline bool stop_requested(const StopFlag* stop) {
  return stop != nullptr && stop->is_set();
}

// kStoppedMessage when a stop was asked for, else ok.
[[nodiscard]] inline Status check_stop(const StopFlag* stop) {
  if (stop_requested(stop)) return fail(std::string(kStoppedMessage));
  return ok();
}

}  // namespace ck

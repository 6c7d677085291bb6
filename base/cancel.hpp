// CancelFlag: asks a long operation (an extraction, a restore) to give up at
// its next safe point. The operation checks the flag between units of work
// and, when it is set, cleans up what it made and fails with its own
// "interrupted" message; a flag set after the operation's last safe point
// changes nothing.
//
// Thread-safe: set from any thread (a signal-handling thread, the user
// interface), read by the workers.
#pragma once

#include <atomic>

namespace ck {

class CancelFlag {
 public:
  void request() { requested_.store(true, std::memory_order_release); }
  [[nodiscard]] bool requested() const { return requested_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> requested_{false};
};

// True when a flag is given and set.
[[nodiscard]] inline bool cancel_requested(const CancelFlag* flag) {
  return flag != nullptr && flag->requested();
}

}  // namespace ck

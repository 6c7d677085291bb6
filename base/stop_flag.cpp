/*
 * Sets the flag under the mutex that waiters hold while checking it, so no request slips in before
 * they sleep.
 */
#include "base/stop_flag.hpp"

namespace ck {

void StopFlag::request() {
  {
    const std::lock_guard lock(mutex_);
    set_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool StopFlag::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, timeout, [this] { return set_.load(std::memory_order_acquire); });
}

}  // namespace ck

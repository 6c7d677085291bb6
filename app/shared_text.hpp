// Texts that a worker keeps up to date and the dashboard reads every frame.
//
// SharedText is one string behind a reader-writer lock; CloudProgress is a
// text and two counters behind a mutex. Both are thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace ck::app {

class SharedText {
 public:
  explicit SharedText(std::string text = {}) : text_(std::move(text)) {}
  [[nodiscard]] std::string get() const {
    const std::shared_lock lock(mutex_);
    return text_;
  }
  void set(std::string text) {
    const std::unique_lock lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::string text_;
};

struct CloudProgressValue {
  std::string text;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const CloudProgressValue&) const = default;
};

class CloudProgress {
 public:
  [[nodiscard]] CloudProgressValue get() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  void set(CloudProgressValue value) {
    const std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  void reset() { set({}); }

 private:
  mutable std::mutex mutex_;
  CloudProgressValue value_;
};

}  // namespace ck::app

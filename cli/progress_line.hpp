// ProgressLine: the progress line of long commands, redrawn in place on
// stderr at most a few times a second, and only when stderr is a terminal
// (otherwise it prints nothing). Thread-safe: workers report concurrently.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "base/progress.hpp"

namespace ck::cli {

class ProgressLine final : public Progress {
 public:
  ProgressLine();
  ~ProgressLine() override;  // clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(std::string_view stage, std::uint64_t done, std::uint64_t total) override;

  // The progress to hand to the core: this line, or nothing when stderr is
  // not a terminal.
  [[nodiscard]] Progress* get() { return enabled_ ? this : nullptr; }

 private:
  bool enabled_;
  bool drawn_ = false;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace ck::cli

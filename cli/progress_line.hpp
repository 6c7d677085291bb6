// ProgressLine: the progress line of long commands, redrawn in place on
// stderr at most ten times a second, and only when stderr is a terminal
// (otherwise it prints nothing):
//   "<label>: 412.0 of 807.5 MiB (51%), 96.3 MiB/s, 4 s left"
// The label is the stage the core reports unless the caller renames it
// (verify's reading is "verify", a restore's two stages "safety backup" and
// "restore"). A new stage starts its rate afresh. clear() (and the
// destructor) wipes the line, so that what a command prints next starts on
// a clean line. Thread-safe: workers report concurrently.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/progress.hpp"

namespace ck::cli {

class ProgressLine final : public Progress {
 public:
  // Pairs of (stage as the core reports it, label shown).
  using Labels = std::vector<std::pair<std::string, std::string>>;

  // quiet (-q) keeps the line off even on a terminal.
  explicit ProgressLine(Labels labels = {}, bool quiet = false);
  ~ProgressLine() override;  // clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(std::string_view stage, std::uint64_t done, std::uint64_t total) override;
  void clear();

  // The progress to hand to the core: this line, or nothing when stderr is
  // not a terminal.
  [[nodiscard]] Progress* get() { return enabled_ ? this : nullptr; }

  // The line's text (without the carriage return), for tests.
  [[nodiscard]] static std::string text(std::string_view label, std::uint64_t done, std::uint64_t total,
                                        std::chrono::duration<double> elapsed);

 private:
  bool enabled_;
  bool drawn_ = false;
  Labels labels_;
  std::mutex mutex_;
  std::string stage_;
  std::chrono::steady_clock::time_point stage_start_{};
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace ck::cli

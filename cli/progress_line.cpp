/*
 * Draws one progress line on stderr and redraws it in place. update picks the moments to draw and
 * text composes the line; clear removes it so that other output starts on an empty line. update
 * and clear take the same mutex, because both use the drawn state.
 */
#include "cli/progress_line.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "cli/human_units.hpp"
#include "platform/terminal.hpp"

namespace ck::cli {

// When disabled, update returns at once and nothing is marked as drawn, so clear writes no escape
// codes into a redirected stderr.
ProgressLine::ProgressLine(Labels labels, bool quiet)
    : enabled_(!quiet && stderr_is_terminal()), labels_(std::move(labels)) {}

ProgressLine::~ProgressLine() {
  clear();
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  drawn_ = false;
}

std::string ProgressLine::text(std::string_view label, std::uint64_t done, std::uint64_t total,
                               std::chrono::duration<double> elapsed) {
  const double mib = 1024.0 * 1024.0;
  // An empty total counts as finished, which also avoids dividing by zero.
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  std::string line = fmt::format("{}: {:.1f} of {:.1f} MiB ({:.0f}%)", label, static_cast<double>(done) / mib,
                                 static_cast<double>(total) / mib, percent);
  // A rate needs a moment of work behind it to mean anything.
  if (elapsed.count() >= 0.5 && done > 0) {
    // 50 of 200 MiB after 10 s gives 5.0 MiB/s and, for the other 150 MiB, "30 s left". The rate
    // cannot be zero, since done is above zero here.
    const double rate = static_cast<double>(done) / elapsed.count();
    line += fmt::format(", {}/s", human_bytes(static_cast<std::uint64_t>(rate)));
    if (done < total) {
      line += fmt::format(", {} left",
                          human_duration(std::chrono::duration<double>(static_cast<double>(total - done) / rate)));
    }
  }
  return line;
}

void ProgressLine::update(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // A new stage restarts the clock and is drawn at once. Within a stage, redraws closer than 100
  // ms are dropped, except when done reaches total, so the final figure is shown.
  if (stage != stage_) {
    stage_ = std::string(stage);
    stage_start_ = now;
  } else if (drawn_ && done < total && now - last_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_ = now;
  drawn_ = true;
  // A stage without a label is shown under its own name.
  std::string_view label = stage;
  for (const auto& [from, to] : labels_) {
    if (from == stage) label = to;
  }
  fmt::print(stderr, "\r\033[K{}", text(label, done, total, now - stage_start_));
  std::fflush(stderr);
}

}  // namespace ck::cli

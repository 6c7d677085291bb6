#include "cli/progress_line.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/terminal.hpp"

namespace ck::cli {

ProgressLine::ProgressLine() : enabled_(stderr_is_terminal()) {}

ProgressLine::~ProgressLine() {
  if (drawn_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::update(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && done < total && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  drawn_ = true;
  const double mib = 1024.0 * 1024.0;
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  fmt::print(stderr, "\r\033[K{}: {:.1f} of {:.1f} MiB ({:.0f}%)", stage, static_cast<double>(done) / mib,
             static_cast<double>(total) / mib, percent);
  std::fflush(stderr);
}

}  // namespace ck::cli

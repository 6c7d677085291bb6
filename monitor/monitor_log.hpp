// MonitorLog: the plain-text log in which the monitor records every step.
//
// One line per message, "[<Unix seconds>] <message>\n" (0 seconds when the
// clock is before 1970). Each message creates the log's folder (errors
// ignored), opens the file for appending (created if absent; shared for
// reading, writing and deleting, so other programs may read or remove it
// meanwhile), writes the whole line at once and closes the file. A message
// that cannot be written is dropped: logging never fails its caller.
//
// With an echo stream, each line is also written there (and flushed), in the
// same order as in the file; the command line echoes to stdout. With an
// error stream too, the error lines (those whose message starts with
// "ERROR") go there instead, so that a service's journal can tell them from
// the rest; the command line sends them to stderr, each line beginning
// with "<3>" when stderr is the systemd journal (which stores it as the
// error priority and drops the mark).
//
// Thread-safe: lines from concurrent callers never interleave.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/log_sink.hpp"

namespace ck {

// Seconds since the Unix epoch; 0 for times before it.
[[nodiscard]] std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);
[[nodiscard]] std::uint64_t unix_seconds_now();

// `monitor.log` in the settings folder, beside `config.json`.
[[nodiscard]] std::filesystem::path monitor_log_path();

// "[{}] {}\n".
[[nodiscard]] std::string format_log_line(std::uint64_t seconds, std::string_view message);

class MonitorLog final : public LogSink {
 public:
  using Clock = std::function<std::uint64_t()>;

  explicit MonitorLog(std::filesystem::path file = monitor_log_path(), std::FILE* echo = nullptr,
                      Clock clock = unix_seconds_now, std::FILE* error_echo = nullptr, std::string error_mark = {});

  void log(std::string_view message) override;

  [[nodiscard]] const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
  std::FILE* echo_;
  Clock clock_;
  std::FILE* error_echo_;
  std::string error_mark_;
  std::mutex mutex_;
};

}  // namespace ck

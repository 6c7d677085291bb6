/*
 * Turns each message into one timestamped line, appends it to the log file and copies it to at
 * most one echo stream. A single mutex spans both writes, which keeps the file and the echo in the
 * same order. The file is opened anew for each line, and a failure there doesn't hold back the
 * echo.
 */
#include "monitor/monitor_log.hpp"

#include <fmt/format.h>

#include <span>
#include <system_error>
#include <utility>

#include "platform/file.hpp"
#include "settings/config.hpp"

namespace ck {

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::uint64_t unix_seconds_now() {
  return unix_seconds(std::chrono::system_clock::now());
}

std::filesystem::path monitor_log_path() {
  return settings_file_path().parent_path() / "monitor.log";
}

std::string format_log_line(std::uint64_t seconds, std::string_view message) {
  return fmt::format("[{}] {}\n", seconds, message);
}

MonitorLog::MonitorLog(std::filesystem::path file, std::FILE* echo, Clock clock, std::FILE* error_echo,
                       std::string error_mark)
    : file_(std::move(file)),
      echo_(echo),
      clock_(std::move(clock)),
      error_echo_(error_echo),
      error_mark_(std::move(error_mark)) {}

void MonitorLog::log(std::string_view message) {
  // The clock runs before the mutex is taken, so a clock passed in must bear concurrent calls.
  const std::string line = format_log_line(clock_(), message);
  const std::lock_guard lock(mutex_);

  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  if (auto file = File::open(file_, File::Mode::Append)) {
    (void)file->write_all(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    (void)file->close();
  }

  const bool error = error_echo_ != nullptr && message.starts_with("ERROR");
  // Without an error stream, error lines go to the ordinary echo, unmarked. The mark never reaches
  // the file.
  std::FILE* echo = error ? error_echo_ : echo_;
  if (echo != nullptr) {
    if (error && !error_mark_.empty()) std::fwrite(error_mark_.data(), 1, error_mark_.size(), echo);
    std::fwrite(line.data(), 1, line.size(), echo);
    std::fflush(echo);
  }
}

}  // namespace ck

/*
 * Turns byte counts, durations and file times into text for the command line. Rounding is taken
 * into account when a unit is chosen, so that no figure reads "1024.0 KiB" or "60 s". File times
 * are first brought to Unix seconds, then to the local calendar.
 */
#include "cli/human_units.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "platform/local_time.hpp"

namespace ck::cli {

// 846725120 bytes start as 826880 KiB, and one more division gives "807.5 MiB". Stopping at EiB is
// enough, since the largest 64-bit count is about 16 EiB.
std::string human_bytes(std::uint64_t bytes) {
  static constexpr std::array<const char*, 6> kUnits{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return fmt::format("{} B", bytes);
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Rounded as printed, so 1023.96 KiB reads "1.0 MiB", never "1024.0 KiB".
  while (unit + 1 < kUnits.size() && std::round(value * 10.0) / 10.0 >= 1024.0) {
    value /= 1024.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::string human_duration(std::chrono::duration<double> elapsed) {
  const double seconds = elapsed.count() < 0 ? 0.0 : elapsed.count();
  if (seconds < 10.0) return fmt::format("{:.1f} s", seconds);
  // Rounded once, before the split: 59.6 becomes 60 and prints "1 min 00 s".
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  if (whole < 60) return fmt::format("{} s", whole);
  if (whole < 3600) return fmt::format("{} min {:02} s", whole / 60, whole % 60);
  return fmt::format("{} h {:02} min", whole / 3600, whole / 60 % 60);
}

std::int64_t unix_seconds(std::filesystem::file_time_type time) {
  // The file clock's epoch need not be 1970, hence the conversion; floor keeps times before 1970
  // rounding downwards.
  const auto system_time = std::chrono::file_clock::to_sys(time);
  return std::chrono::floor<std::chrono::seconds>(system_time.time_since_epoch()).count();
}

std::string local_time_text(std::optional<std::filesystem::file_time_type> time) {
  if (!time) return "unknown time";
  const LocalTime local = local_time_at(unix_seconds(*time));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.year, local.month, local.day, local.hour,
                     local.minute, local.second);
}

}  // namespace ck::cli

/*
 * Breaks Unix times down into local calendar fields and offsets from UTC. All three public
 * functions go through local_parts, which uses the system's time zone.
 */
#include <ctime>

#include "platform/local_time.hpp"

namespace ck {
namespace {

LocalTime from_parts(const std::tm& parts) {
  // tm counts years from 1900 and months from 0.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::tm local_parts(std::int64_t unix_seconds) {
  const auto time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

}  // namespace

LocalTime local_time_now() {
  return from_parts(local_parts(std::time(nullptr)));
}

LocalTime local_time_at(std::int64_t unix_seconds) {
  return from_parts(local_parts(unix_seconds));
}

// Seconds east of UTC, so UTC+2 gives 7200.
std::int64_t utc_offset_at(std::int64_t unix_seconds) {
  return local_parts(unix_seconds).tm_gmtoff;
}

}  // namespace ck

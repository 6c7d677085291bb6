/*
 * Converts Unix seconds to local calendar fields and to the offset from UTC, going through
 * FILETIME ticks and SYSTEMTIME.
 */
#include <windows.h>

#include "platform/local_time.hpp"

namespace ck {
namespace {

// Seconds between 1601-01-01 (the FILETIME epoch) and 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

SYSTEMTIME utc_system_time(std::int64_t unix_seconds) {
  // Ticks are 100 ns, so 10000000 make a second: Unix time 0 becomes 116444736000000000.
  const auto ticks = static_cast<std::uint64_t>((unix_seconds + kEpochDifference) * 10000000);
  FILETIME file_time{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&file_time, &utc);
  return utc;
}

SYSTEMTIME local_system_time(std::int64_t unix_seconds) {
  const SYSTEMTIME utc = utc_system_time(unix_seconds);
  SYSTEMTIME local{};
  // The time zone in force now (with its daylight-saving rule for that date).
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  return local;
}

// The reverse of utc_system_time: reads the fields as if they were UTC. The division drops any
// fraction of a second.
std::int64_t seconds_of(const SYSTEMTIME& time) {
  FILETIME file_time{};
  SystemTimeToFileTime(&time, &file_time);
  const std::uint64_t ticks = (std::uint64_t{file_time.dwHighDateTime} << 32) | file_time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - kEpochDifference;
}

}  // namespace

LocalTime local_time_now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

LocalTime local_time_at(std::int64_t unix_seconds) {
  const SYSTEMTIME local = local_system_time(unix_seconds);
  return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// Local fields read as UTC run ahead by exactly the offset: two hours east, time 0 shows 02:00, so
// 7200 - 0 = 7200. West of UTC it is negative.
std::int64_t utc_offset_at(std::int64_t unix_seconds) {
  return seconds_of(local_system_time(unix_seconds)) - unix_seconds;
}

}  // namespace ck

// The local wall-clock time, for names of dated restore points. Thread-safe.
#pragma once

#include <cstdint>

namespace ck {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

[[nodiscard]] LocalTime local_time_now();

// The local wall-clock time of an instant given in whole seconds since the
// Unix epoch (in the system's time zone, with its daylight-saving rule for
// that date), and the offset from UTC in seconds that applied then.
[[nodiscard]] LocalTime local_time_at(std::int64_t unix_seconds);
[[nodiscard]] std::int64_t utc_offset_at(std::int64_t unix_seconds);

}  // namespace ck

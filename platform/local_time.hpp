// The local wall-clock time, for names of dated restore points. Thread-safe.
#pragma once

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

}  // namespace ck

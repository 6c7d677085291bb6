/*
 * Converts between day numbers and calendar dates by integer arithmetic, and builds the timestamp
 * text and its parser on top. Both directions count years from 1 March, which puts the leap day
 * last, and work in 400-year eras of 146097 days. Formatting splits an instant into days, seconds
 * and fraction with floor_div; parsing moves one cursor through the text and stops at the first
 * mismatch.
 */
#include "base/civil_time.hpp"

#include <fmt/format.h>

#include <limits>

namespace ck {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Reads exactly `count` decimal digits at `at`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  // The cursor moves only after all the digits are read, so a failed read leaves it in place.
  if (text.size() < at + count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// The month must be 1 to 12, since it indexes the table unchecked.
int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  // Division truncates toward zero, so an inexact quotient of mixed signs is one too high: -1 /
  // 86400 gives 0 and becomes -1.
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
  return quotient;
}

CivilDate civil_from_days(std::int64_t days) {
  // Moves day zero from 1970-01-01 to 0000-03-01, the start of an era.
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the era's final day:
  // 146096 gives 145999 / 365 = 399, not 400.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0. Day 31 of the year gives 157 / 153 = 1, April, and then day 31 -
  // 31 + 1 = 1.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::string utc_timestamp_text(std::int64_t unix_nanoseconds) {
  const std::int64_t seconds = floor_div(unix_nanoseconds, kNanosecondsPerSecond);
  // Never negative, because the seconds were rounded down: -1 ns is second -1 with fraction
  // 999999999.
  const std::int64_t fraction = unix_nanoseconds - seconds * kNanosecondsPerSecond;
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t in_day = seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}Z", date.year, date.month, date.day, in_day / 3600,
                     in_day / 60 % 60, in_day % 60, fraction);
}

std::optional<std::int64_t> parse_utc_timestamp(std::string_view text) {
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !expect(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 2);
  if (!month || *month < 1 || *month > 12 || !expect(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 2);
  // The month is checked by now, as days_in_month requires.
  if (!day || *day < 1 || *day > days_in_month(*year, *month) || !expect(text, at, 'T')) return std::nullopt;
  const auto hour = digits(text, at, 2);
  if (!hour || *hour > 23 || !expect(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 2);
  if (!minute || *minute > 59 || !expect(text, at, ':')) return std::nullopt;
  const auto second = digits(text, at, 2);
  // A leap second, written as 60, is rejected.
  if (!second || *second > 59) return std::nullopt;
  std::int64_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t count = 0;
    // Stops after nine digits; a tenth then fails the check for 'Z'.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && count < 9) {
      fraction = fraction * 10 + (text[at] - '0');
      ++at;
      ++count;
    }
    if (count == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" becomes 500000000.
    for (; count < 9; ++count) fraction *= 10;
  }
  if (!expect(text, at, 'Z') || at != text.size()) return std::nullopt;
  const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  if (seconds > std::numeric_limits<std::int64_t>::max() / kNanosecondsPerSecond - 1) return std::nullopt;
  return seconds * kNanosecondsPerSecond + fraction;
}

}  // namespace ck

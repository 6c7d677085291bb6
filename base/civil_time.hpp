// Dates of the proleptic Gregorian calendar from day numbers and back, and
// the one text form of an instant in UTC that files carry:
// "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ" (RFC 3339, always nine digits of the
// second's fraction). Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ck {

struct CivilDate {
  std::int64_t year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// Rounds toward minus infinity.
[[nodiscard]] std::int64_t floor_div(std::int64_t value, std::int64_t divisor);

// The date of a day number (days since 1970-01-01) and back.
[[nodiscard]] CivilDate civil_from_days(std::int64_t days);
[[nodiscard]] std::int64_t days_from_civil(std::int64_t year, int month, int day);

// Nanoseconds since 1970-01-01T00:00:00Z as text, and back. Parsing takes
// the text form above, also with fewer fraction digits or none ("...:SSZ");
// anything else is nothing.
[[nodiscard]] std::string utc_timestamp_text(std::int64_t unix_nanoseconds);
[[nodiscard]] std::optional<std::int64_t> parse_utc_timestamp(std::string_view text);

}  // namespace ck

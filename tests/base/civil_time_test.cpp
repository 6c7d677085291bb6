/*
 * Converts nanoseconds since 1970 to UTC text and back, including a time before 1970 and a leap
 * day, and checks that malformed text gives nullopt.
 */
#include "base/civil_time.hpp"

#include <gtest/gtest.h>

namespace ck {
namespace {

TEST(CivilTime, UtcTimestampsRoundTripAndRefuseWhatIsNoTime) {
  const struct {
    std::int64_t ns;
    const char* text;
  } times[] = {
      {0, "1970-01-01T00:00:00.000000000Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},
      {951'782'400'000'000'001, "2000-02-29T00:00:00.000000001Z"},
      {4'102'444'799'999'999'999, "2099-12-31T23:59:59.999999999Z"},
  };
  for (const auto& t : times) {
    EXPECT_EQ(utc_timestamp_text(t.ns), t.text);
    EXPECT_EQ(parse_utc_timestamp(t.text), t.ns) << t.text;
  }
  // The fraction may be left out or shorter than nine digits when parsing: .5 is 500'000'000 ns.
  EXPECT_EQ(parse_utc_timestamp("2024-05-06T07:08:09Z"), 1'714'979'289'000'000'000);
  EXPECT_EQ(parse_utc_timestamp("2024-05-06T07:08:09.5Z"), 1'714'979'289'500'000'000);
  // Among these, 2023 has no 29 February, and ten fraction digits are one too many for
  // nanoseconds.
  for (const char* bad : {"", "2024-05-06", "2024-05-06T07:08:09", "2024-05-06T07:08:09+02:00", "2024-13-01T00:00:00Z",
                          "2023-02-29T00:00:00Z", "2024-05-06T24:00:00Z", "2024-05-06T07:08:09.Z",
                          "2024-05-06T07:08:09.1234567891Z", "2024-05-06T07:08:09Zx", "x2024-05-06T07:08:09Z"}) {
    EXPECT_EQ(parse_utc_timestamp(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace ck

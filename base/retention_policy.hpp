// RetentionPolicy: how many restore points of each world to keep when old
// ones are forgotten. Each rule counts periods, newest first: keep_last
// keeps the N newest restore points; keep_hourly, keep_daily, keep_weekly
// and keep_monthly keep the newest restore point of each of the N newest
// hours, days, ISO weeks and months (local time) that hold one. A restore
// point is kept when any rule keeps it. A rule that is absent (or 0) keeps
// nothing, and a policy without any rule above 0 is empty: it is never
// applied, so nothing is ever forgotten by a policy that says nothing.
// Plain data; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ck {

struct RetentionPolicy {
  std::optional<std::uint32_t> keep_last;
  std::optional<std::uint32_t> keep_hourly;
  std::optional<std::uint32_t> keep_daily;
  std::optional<std::uint32_t> keep_weekly;
  std::optional<std::uint32_t> keep_monthly;

  // No key set at all (what the settings file leaves out).
  [[nodiscard]] bool unset() const {
    return !keep_last && !keep_hourly && !keep_daily && !keep_weekly && !keep_monthly;
  }
  // No rule that keeps anything: such a policy is never applied.
  [[nodiscard]] bool empty() const {
    const auto zero = [](const std::optional<std::uint32_t>& value) { return value.value_or(0) == 0; };
    return zero(keep_last) && zero(keep_hourly) && zero(keep_daily) && zero(keep_weekly) && zero(keep_monthly);
  }

  friend bool operator==(const RetentionPolicy&, const RetentionPolicy&) = default;
};

// The rules by the names the settings file and the command line use, in the
// order they are written.
inline constexpr std::array<std::pair<std::string_view, std::optional<std::uint32_t> RetentionPolicy::*>, 5>
    kRetentionRules{{
        {"keep_last", &RetentionPolicy::keep_last},
        {"keep_hourly", &RetentionPolicy::keep_hourly},
        {"keep_daily", &RetentionPolicy::keep_daily},
        {"keep_weekly", &RetentionPolicy::keep_weekly},
        {"keep_monthly", &RetentionPolicy::keep_monthly},
    }};

}  // namespace ck

// Figures as people read them: byte counts in binary units ("807.5 MiB"),
// durations ("1 min 04 s"), rates and local times to the second. Pure
// functions (local_time_text reads the system's time zone); any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ck::cli {

// "0 B", "512 B", "1.0 KiB", "807.5 MiB", "1.20 TiB" (one decimal below
// 100 of a unit... two above a TiB are not needed: one decimal throughout).
[[nodiscard]] std::string human_bytes(std::uint64_t bytes);

// "0.4 s", "12 s", "3 min 05 s", "2 h 07 min".
[[nodiscard]] std::string human_duration(std::chrono::duration<double> elapsed);

// Whole seconds since the Unix epoch of a file time.
[[nodiscard]] std::int64_t unix_seconds(std::filesystem::file_time_type time);

// "YYYY-MM-DD HH:MM:SS" in the local time zone, or "unknown time".
[[nodiscard]] std::string local_time_text(std::optional<std::filesystem::file_time_type> time);

}  // namespace ck::cli

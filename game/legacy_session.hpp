// Sessions of game versions before 1.16, which take no lock on a world: the
// game writes the time it opened the world (8 bytes, Java's big-endian
// milliseconds) into `session.lock` and holds nothing. Such a world is
// watched by its changes instead:
//
//   - the first look at a world only learns its timestamp;
//   - a timestamp that differs from the last one seen opens a session;
//   - the session ends once neither `session.lock`, `level.dat` nor any
//     region file has changed for `idle_seconds` (the game saves far more
//     often than that while it plays a world).
//
// LegacySessionDetector is the rule alone, fed with what each poll saw and
// the poll's time, so it can be tested without files or waiting.
// read_legacy_world_state is the look at the files. A world whose
// `session.lock` is not exactly 8 bytes is not one of these worlds (1.16 and
// later write 3 bytes and lock the file).
//
// A detector is used by one thread (the monitor's); the reader is a plain
// query of the file system, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace ck {

inline constexpr std::uint64_t kDefaultLegacyIdleSeconds = 60;

struct LegacyWorldState {
  std::array<std::uint8_t, 8> timestamp{};  // the bytes of session.lock
  // Names, sizes and modification times of session.lock, level.dat and the
  // region files, folded into one number: equal while nothing changed.
  std::uint64_t files_fingerprint = 0;

  friend bool operator==(const LegacyWorldState&, const LegacyWorldState&) = default;
};

class LegacySessionDetector {
 public:
  explicit LegacySessionDetector(std::uint64_t idle_seconds = kDefaultLegacyIdleSeconds)
      : idle_seconds_(idle_seconds) {}

  enum class Change { None, Opened, Ended };

  // One poll's look at the world at `now` (seconds, any epoch, never going
  // back).
  Change observe(const LegacyWorldState& state, std::uint64_t now);

  [[nodiscard]] bool in_session() const { return in_session_; }

 private:
  std::uint64_t idle_seconds_;
  std::optional<LegacyWorldState> last_;
  bool in_session_ = false;
  std::uint64_t last_change_ = 0;
};

// The world's state when its `session.lock` holds exactly 8 bytes; nothing
// otherwise (no such file, another size, unreadable).
[[nodiscard]] std::optional<LegacyWorldState> read_legacy_world_state(const std::filesystem::path& world);

}  // namespace ck

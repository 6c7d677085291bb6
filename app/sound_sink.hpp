// Where the notification sound goes. The application decides when a sound
// plays; a sink only plays it.
//
// play() must return at once and never fail: no audio device means
// silence. `wave` is a complete WAVE file with static lifetime. Called on
// the user-interface thread.
//
// SystemSoundSink plays through the platform layer (PlaySoundW from memory
// on Windows); the window shell of other systems brings its own sink.
#pragma once

#include <cstdint>
#include <span>

namespace ck::app {

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void play(std::span<const std::uint8_t> wave) = 0;
};

class SystemSoundSink final : public SoundSink {
 public:
  void play(std::span<const std::uint8_t> wave) override;
};

class SilentSoundSink final : public SoundSink {
 public:
  void play(std::span<const std::uint8_t> /*wave*/) override {}
};

}  // namespace ck::app

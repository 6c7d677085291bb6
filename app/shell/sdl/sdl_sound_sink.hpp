// The notification sound through SDL2 audio. The audio subsystem is started
// apart from video, so a machine without a sound device plays nothing and
// everything else works. The default device is opened at the first sound
// and closed again after a few quiet seconds, so that an idle window keeps
// no audio stream (and no audio thread) busy.
//
// User-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include <SDL.h>

#include "app/sound_sink.hpp"

namespace ck::app {

class SdlSoundSink final : public SoundSink {
 public:
  SdlSoundSink();
  ~SdlSoundSink() override;
  SdlSoundSink(const SdlSoundSink&) = delete;
  SdlSoundSink& operator=(const SdlSoundSink&) = delete;

  void play(std::span<const std::uint8_t> wave) override;
  // Closes the device once the sound has played and it has been quiet a while.
  void release_when_quiet();

 private:
  bool decode(std::span<const std::uint8_t> wave);

  bool available_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec device_format_{};
  const std::uint8_t* decoded_from_ = nullptr;
  std::vector<std::uint8_t> pcm_;
  std::chrono::steady_clock::time_point last_play_;
};

}  // namespace ck::app

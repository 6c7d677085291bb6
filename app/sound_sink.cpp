/*
 * Passes the caller's span straight on, without copying its bytes.
 */
#include "app/sound_sink.hpp"

#include "platform/sound.hpp"

namespace ck::app {

void SystemSoundSink::play(std::span<const std::uint8_t> wave) {
  play_sound_from_memory(wave);
}

}  // namespace ck::app

#include "platform/sound.hpp"

namespace ck {

// Silent here: the dashboard plays the sound through SDL2 audio itself.
void play_sound_from_memory(std::span<const std::uint8_t> /*wave*/) {}

}  // namespace ck

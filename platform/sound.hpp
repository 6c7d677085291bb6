// The notification sound: plays a complete WAVE file held in memory and
// returns at once, without waiting for the sound to end.
//
// `wave` must stay valid until the sound has finished (pass embedded data
// with static lifetime). Failures are silent: no audio device means no sound.
// Call from the user-interface thread.
//
// Windows: PlaySoundW with SND_MEMORY | SND_NODEFAULT | SND_ASYNC, result
// ignored. POSIX: nothing yet; the dashboard will play the sound through
// SDL2 audio (default device opened once, the PCM queued), which lives with
// the window shell rather than in this layer.
#pragma once

#include <cstdint>
#include <span>

namespace ck {

void play_sound_from_memory(std::span<const std::uint8_t> wave);

}  // namespace ck

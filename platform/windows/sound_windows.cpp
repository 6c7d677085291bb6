// <windows.h> first: the headers below need its types.
#include <windows.h>

#include <mmsystem.h>

#include "platform/sound.hpp"

namespace ck {

void play_sound_from_memory(std::span<const std::uint8_t> wave) {
  if (wave.empty()) return;
  // With SND_MEMORY the "name" is the address of the whole file image.
  const auto* image = reinterpret_cast<LPCWSTR>(wave.data());
  static_cast<void>(PlaySoundW(image, nullptr, SND_MEMORY | SND_NODEFAULT | SND_ASYNC));
}

}  // namespace ck

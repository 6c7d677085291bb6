#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound.hpp"

namespace ck {
namespace {

// A complete PCM WAVE image: one channel, 22050 samples a second, 16 bits.
std::vector<std::uint8_t> short_wave(std::uint32_t samples) {
  const std::uint32_t data_bytes = samples * 2;
  std::vector<std::uint8_t> wave;
  const auto put = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    wave.insert(wave.end(), b, b + n);
  };
  const auto u32 = [&](std::uint32_t v) { put(&v, 4); };
  const auto u16 = [&](std::uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  u32(36 + data_bytes);
  put("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  put("data", 4);
  u32(data_bytes);
  wave.resize(wave.size() + data_bytes, 0);
  return wave;
}

// Playing returns at once and stays silent without an audio device; an
// empty image is ignored.
TEST(Sound, PlayingFromMemoryReturnsWithoutADevice) {
  static const std::vector<std::uint8_t> wave = short_wave(2646);
  play_sound_from_memory(wave);
  play_sound_from_memory({});
  SUCCEED();
}

}  // namespace
}  // namespace ck

/*
 * Decodes a WAV image to PCM once, then queues that PCM on an SDL device for each play. The device
 * is opened on demand in the format of the decoded sound, and closed either when a sound of
 * another format is decoded or when the queue has run empty and the quiet time is over.
 */
#include "app/shell/sdl/sdl_sound_sink.hpp"

namespace ck::app {
namespace {
constexpr auto kQuietBeforeClosing = std::chrono::seconds(3);
}

SdlSoundSink::SdlSoundSink() {
  available_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlSoundSink::~SdlSoundSink() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (available_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundSink::decode(std::span<const std::uint8_t> wave) {
  if (decoded_from_ == wave.data() && !pcm_.empty()) return true;
  SDL_RWops* stream = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
  if (stream == nullptr) return false;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  SDL_AudioSpec loaded{};
  // The 1 hands the stream to SDL, which closes it on failure too.
  if (SDL_LoadWAV_RW(stream, 1, &loaded, &buffer, &length) == nullptr) return false;
  pcm_.assign(buffer, buffer + length);
  SDL_FreeWAV(buffer);
  if (device_ != 0 && (loaded.freq != device_format_.freq || loaded.format != device_format_.format ||
                       loaded.channels != device_format_.channels)) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  device_format_ = loaded;
  decoded_from_ = wave.data();
  return true;
}

void SdlSoundSink::play(std::span<const std::uint8_t> wave) {
  if (!available_ || wave.empty() || !decode(wave)) return;
  if (device_ == 0) {
    SDL_AudioSpec wanted = device_format_;
    wanted.callback = nullptr;  // queued audio
    // With no format changes allowed, SDL converts for the hardware itself, so the PCM can be
    // queued exactly as decoded.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) return;  // no device: silence
  }
  // A new sound cuts off what is left of the previous one.
  SDL_ClearQueuedAudio(device_);
  if (SDL_QueueAudio(device_, pcm_.data(), static_cast<Uint32>(pcm_.size())) != 0) return;
  // SDL opens devices paused.
  SDL_PauseAudioDevice(device_, 0);
  last_play_ = std::chrono::steady_clock::now();
}

void SdlSoundSink::release_when_quiet() {
  if (device_ == 0 || SDL_GetQueuedAudioSize(device_) != 0) return;
  // Time counts from the start of the last play: after a one-second sound the device stays open
  // about two seconds more.
  if (std::chrono::steady_clock::now() - last_play_ < kQuietBeforeClosing) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace ck::app

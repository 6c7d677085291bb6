// The one-buffer codecs on libdeflate, chosen by the build when it is found.
#include <libdeflate.h>

#include "storage/deflate.hpp"

namespace ck {
namespace {

// libdeflate compressors and decompressors are not thread-safe; each thread
// keeps one of each for its lifetime.
struct ThreadCodecs {
  // Null until this thread first compresses; a failed allocation leaves it null, so the next call
  // tries again.
  libdeflate_compressor* compressor = nullptr;
  // Created separately from the compressor, so a thread that only inflates never pays for
  // compression state.
  libdeflate_decompressor* decompressor = nullptr;
  ThreadCodecs() = default;
  ThreadCodecs(const ThreadCodecs&) = delete;
  ThreadCodecs& operator=(const ThreadCodecs&) = delete;
  ~ThreadCodecs() {
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
    if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
  }
};

// The reference belongs to the calling thread and must not be handed to another one.
ThreadCodecs& thread_codecs() {
  thread_local ThreadCodecs codecs;
  return codecs;
}

}  // namespace

namespace deflate_backends {

Status libdeflate_deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
  auto& codecs = thread_codecs();
  if (codecs.compressor == nullptr) codecs.compressor = libdeflate_alloc_compressor(kDeflateLevel);
  if (codecs.compressor == nullptr) return fail("Deflate compressor could not be created");
  // Bytes already in the output are kept. With 100 bytes present, a bound of 60 and 40 written,
  // the size goes from 100 to 160, then down to 140.
  const std::size_t start = output.size();
  const std::size_t bound = libdeflate_deflate_compress_bound(codecs.compressor, input.size());
  output.resize(start + bound);
  const std::size_t written =
      libdeflate_deflate_compress(codecs.compressor, input.data(), input.size(), output.data() + start, bound);
  // Zero can only mean failure, since even empty input yields a non-empty stream. The output then
  // returns to its former length.
  if (written == 0) {
    output.resize(start);
    return fail("Deflate compression failed");
  }
  output.resize(start + written);
  return ok();
}

Result<std::size_t> libdeflate_inflate(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> output) {
  auto& codecs = thread_codecs();
  if (codecs.decompressor == nullptr) codecs.decompressor = libdeflate_alloc_decompressor();
  if (codecs.decompressor == nullptr) return fail("Deflate decoder could not be created");
  std::size_t produced = 0;
  // Passing `&produced` lets a stream shorter than the output succeed; with a null pointer
  // libdeflate would demand an exact fill.
  const auto rc = libdeflate_deflate_decompress(codecs.decompressor, compressed.data(), compressed.size(),
                                                output.data(), output.size(), &produced);
  switch (rc) {
    case LIBDEFLATE_SUCCESS:
      return produced;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return fail("Deflate stream holds more data than recorded");
    // Truncated input ends here too, as libdeflate reports it as bad data.
    default:
      return fail("Deflate stream is damaged");
  }
}

std::uint32_t libdeflate_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // The leading `::` reaches the C function, which this function's own name hides here.
  return ::libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace deflate_backends

// The zlib backend defines these same four functions, so a program can link only one of the two.
Status deflate_buffer(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
  return deflate_backends::libdeflate_deflate(input, output);
}

Result<std::size_t> inflate_buffer(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> output) {
  return deflate_backends::libdeflate_inflate(compressed, output);
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return deflate_backends::libdeflate_crc32(crc, bytes);
}

std::string_view deflate_backend_name() {
  return "libdeflate";
}

}  // namespace ck

// Raw Deflate (RFC 1951 streams without a zlib or gzip wrapper) and CRC-32,
// the two codecs of the ZIP container.
//
// The one-buffer functions run on the fastest library the build found
// (libdeflate on Linux when present, zlib otherwise; the choice is made by the
// build, see storage/CMakeLists.txt). deflate_backend_name() says which.
// RawInflater is always zlib: it streams with bounded memory.
//
// The free functions are thread-safe (each thread keeps its own compressor
// state). A RawInflater is owned by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

// The compression level of every object archive.
inline constexpr int kDeflateLevel = 6;

// Compresses `input` at kDeflateLevel and appends the raw Deflate stream to
// `output`. Fails only when the library does (out of memory).
[[nodiscard]] Status deflate_buffer(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);

// Decompresses the raw Deflate stream `compressed` into `output`, whose size
// is the expected uncompressed size. Returns the number of bytes produced,
// which may be fewer than output.size(). A damaged stream, a stream that
// would produce more than output.size() bytes, or one that ends before its
// final block fails with "Deflate stream is damaged" or
// "Deflate stream holds more data than recorded".
[[nodiscard]] Result<std::size_t> inflate_buffer(std::span<const std::uint8_t> compressed,
                                                 std::span<std::uint8_t> output);

// Continues the CRC-32 (ISO 3309, as ZIP uses it) `crc` over `bytes`;
// start with 0.
[[nodiscard]] std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// "libdeflate" or "zlib": the library behind the one-buffer functions.
[[nodiscard]] std::string_view deflate_backend_name();

// A streaming raw-Deflate decoder with a fixed window (32 KiB) of state.
class RawInflater {
 public:
  struct Step {
    std::size_t consumed = 0;  // input bytes used
    std::size_t produced = 0;  // output bytes written
    bool finished = false;     // the final block has ended
  };

  RawInflater();
  RawInflater(RawInflater&&) noexcept;
  RawInflater& operator=(RawInflater&&) noexcept;
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  ~RawInflater();

  // Decodes as much of `input` into `output` as fits. Call again with the
  // unconsumed rest and more input until `finished`. A damaged stream fails
  // with "Deflate stream is damaged"; once finished, further calls consume
  // and produce nothing.
  [[nodiscard]] Result<Step> step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The individual libraries, for the benchmark and for tests that compare
// them. Same contracts as the functions above.
namespace deflate_backends {
[[nodiscard]] Status zlib_deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);
[[nodiscard]] Result<std::size_t> zlib_inflate(std::span<const std::uint8_t> compressed,
                                               std::span<std::uint8_t> output);
[[nodiscard]] std::uint32_t zlib_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// Defined only when the build links libdeflate; it then defines
// CAIRNKEEP_HAVE_LIBDEFLATE=1 for everything that links the storage library.
[[nodiscard]] Status libdeflate_deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output);
[[nodiscard]] Result<std::size_t> libdeflate_inflate(std::span<const std::uint8_t> compressed,
                                                     std::span<std::uint8_t> output);
[[nodiscard]] std::uint32_t libdeflate_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);
}  // namespace deflate_backends

}  // namespace ck

// Content-defined chunking of file contents.
//
// A chunk ends after a byte when the chunk holds at least kMinChunkLength
// bytes and either it holds kMaxChunkLength bytes or the rolling hash of the
// chunk's bytes has its low 17 bits clear. The hash starts at 0 with every
// chunk and takes each byte b as h = rotate_left(h, 1) XOR g(b), g being the
// SplitMix64 output for b. The bytes left at the end form the last chunk;
// an empty stream has no chunks.
//
// Chunker is the streaming form: feed the stream in blocks of any size and it
// reports each cut, so a file of any length is chunked in bounded memory with
// exactly the chunks of the whole-buffer form. A Chunker belongs to one
// thread at a time; the free functions are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ck {

inline constexpr std::size_t kMinChunkLength = 32768;
inline constexpr std::size_t kMaxChunkLength = 524288;
inline constexpr std::uint64_t kChunkCutMask = 0x1ffff;

class Chunker {
 public:
  // Scans `bytes`, which continue the stream. Returns the number of leading
  // bytes of `bytes` that complete the current chunk (the chunk ends after
  // them and the next chunk starts), or nothing when every byte belongs to
  // the current chunk and it goes on. Call again with the bytes after a cut.
  [[nodiscard]] std::optional<std::size_t> find_cut(std::span<const std::uint8_t> bytes);

  // The number of bytes of the current, unfinished chunk.
  [[nodiscard]] std::size_t pending() const { return length_; }

 private:
  std::uint64_t hash_ = 0;
  std::size_t length_ = 0;
};

// The lengths of the chunks of a whole buffer, in order.
[[nodiscard]] std::vector<std::size_t> chunk_lengths(std::span<const std::uint8_t> bytes);

}  // namespace ck

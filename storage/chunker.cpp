/*
 * Finds chunk ends in a byte stream with a rolling hash. find_cut keeps the hash and length
 * between calls, so a chunk may span blocks; chunk_lengths runs it over a whole buffer.
 */
#include "storage/chunker.hpp"

#include <array>
#include <bit>

namespace ck {
namespace {

constexpr std::uint64_t splitmix64(std::uint64_t b) {
  std::uint64_t z = b + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr std::array<std::uint64_t, 256> make_byte_table() {
  std::array<std::uint64_t, 256> table{};
  for (std::uint64_t b = 0; b < 256; ++b) table[b] = splitmix64(b);
  return table;
}

constexpr std::array<std::uint64_t, 256> kByteHash = make_byte_table();

}  // namespace

std::optional<std::size_t> Chunker::find_cut(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::uint64_t h = hash_;
  std::size_t n = length_;
  std::size_t i = 0;

  // Below the minimum length no cut is possible; only the hash moves. Eight
  // bytes at a time: the rotations of the group are independent of each
  // other, so the dependency chain is one rotate and one XOR per group.
  if (n + 1 < kMinChunkLength) {
    // Stops one byte short of the minimum, because the byte that reaches it may already be a cut:
    // from n = 0 at most 32767 bytes are skipped.
    const std::size_t quiet = std::min(size, kMinChunkLength - 1 - n);
    for (; i + 8 <= quiet; i += 8) {
      // Equals eight single steps: the first byte's value would be rotated by the seven steps
      // after it, the last one's by none.
      const std::uint64_t group = std::rotl(kByteHash[data[i]], 7) ^ std::rotl(kByteHash[data[i + 1]], 6) ^
                                  std::rotl(kByteHash[data[i + 2]], 5) ^ std::rotl(kByteHash[data[i + 3]], 4) ^
                                  std::rotl(kByteHash[data[i + 4]], 3) ^ std::rotl(kByteHash[data[i + 5]], 2) ^
                                  std::rotl(kByteHash[data[i + 6]], 1) ^ kByteHash[data[i + 7]];
      h = std::rotl(h, 8) ^ group;
    }
    for (; i < quiet; ++i) h = std::rotl(h, 1) ^ kByteHash[data[i]];
    n += quiet;
  }

  for (; i < size; ++i) {
    h = std::rotl(h, 1) ^ kByteHash[data[i]];
    ++n;
    if (n >= kMinChunkLength && (n >= kMaxChunkLength || (h & kChunkCutMask) == 0)) {
      hash_ = 0;
      length_ = 0;
      // Counts only bytes of this call; those from earlier calls are not included.
      return i + 1;
    }
  }
  hash_ = h;
  length_ = n;
  return std::nullopt;
}

std::vector<std::size_t> chunk_lengths(std::span<const std::uint8_t> bytes) {
  std::vector<std::size_t> lengths;
  Chunker chunker;
  while (!bytes.empty()) {
    const auto cut = chunker.find_cut(bytes);
    if (!cut) {
      // The last cut reset the length, so this is exactly the uncut tail.
      lengths.push_back(chunker.pending());
      break;
    }
    // Each call here starts a new chunk, so the cut is its whole length.
    lengths.push_back(*cut);
    bytes = bytes.subspan(*cut);
  }
  return lengths;
}

}  // namespace ck

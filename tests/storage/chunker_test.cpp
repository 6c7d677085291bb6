#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "storage/chunker.hpp"

namespace ck {
namespace {

// The cut rule written out byte by byte, as the oracle for the fast scanner.
std::vector<std::size_t> reference_lengths(const std::vector<std::uint8_t>& bytes) {
  auto g = [](std::uint64_t b) {
    std::uint64_t z = b + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  std::vector<std::size_t> lengths;
  std::uint64_t h = 0;
  std::size_t n = 0;
  for (const std::uint8_t b : bytes) {
    h = std::rotl(h, 1) ^ g(b);
    ++n;
    if (n >= 32768 && (n >= 524288 || (h & 0x1ffff) == 0)) {
      lengths.push_back(n);
      h = 0;
      n = 0;
    }
  }
  if (n > 0) lengths.push_back(n);
  return lengths;
}

std::vector<std::uint8_t> random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

// Feeds the stream in blocks of `block` bytes, the way a file is read.
std::vector<std::size_t> streamed_lengths(const std::vector<std::uint8_t>& bytes, std::size_t block) {
  std::vector<std::size_t> lengths;
  Chunker chunker;
  std::size_t chunk = 0;
  for (std::size_t offset = 0; offset < bytes.size(); offset += block) {
    std::span<const std::uint8_t> piece(bytes.data() + offset, std::min(block, bytes.size() - offset));
    while (!piece.empty()) {
      const auto cut = chunker.find_cut(piece);
      if (!cut) {
        chunk += piece.size();
        break;
      }
      lengths.push_back(chunk + *cut);
      chunk = 0;
      piece = piece.subspan(*cut);
    }
  }
  EXPECT_EQ(chunker.pending(), chunk);
  if (chunk > 0) lengths.push_back(chunk);
  return lengths;
}

TEST(Chunker, MatchesTheByteByByteRuleOnRandomData) {
  const auto bytes = random_bytes(12 << 20, 7);
  const auto expected = reference_lengths(bytes);
  ASSERT_GT(expected.size(), 20U);
  EXPECT_EQ(chunk_lengths(bytes), expected);
  for (const std::size_t block : {1UL, 7UL, 4096UL, 32767UL, 65536UL, 524289UL, 3UL << 20}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(streamed_lengths(bytes, block), expected);
  }
}

TEST(Chunker, ChunkLengthRules) {
  // 20 MiB of random data holds both kinds of cut: by the hash, and at the
  // maximum length where the hash found none.
  const auto bytes = random_bytes(20 << 20, 11);
  const auto lengths = chunk_lengths(bytes);
  std::size_t total = 0;
  std::size_t at_maximum = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_LE(lengths[i], kMaxChunkLength);
    if (i + 1 < lengths.size()) EXPECT_GE(lengths[i], kMinChunkLength);
    if (lengths[i] == kMaxChunkLength) ++at_maximum;
    total += lengths[i];
  }
  EXPECT_GT(at_maximum, 0U);
  EXPECT_LT(at_maximum, lengths.size() - 1);
  EXPECT_EQ(total, bytes.size());
  EXPECT_EQ(lengths, reference_lengths(bytes));
}

TEST(Chunker, ShortAndEmptyInputs) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {1}},
      {kMinChunkLength - 1, {kMinChunkLength - 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(chunk_lengths(random_bytes(c.size, 3)), c.lengths);
  }
  // Exactly the minimum and the maximum length: the same chunks as the rule.
  for (const std::size_t size : {kMinChunkLength, kMaxChunkLength, kMaxChunkLength + 1}) {
    const auto bytes = random_bytes(size, 5);
    EXPECT_EQ(chunk_lengths(bytes), reference_lengths(bytes));
  }
}

}  // namespace
}  // namespace ck

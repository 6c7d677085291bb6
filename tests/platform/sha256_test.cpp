/*
 * Checks SHA-256 digests as lower-case hex text, both from one call over a whole buffer and from a
 * hasher fed in pieces. Fixed digests anchor the one-call form, which then serves as the reference
 * for the streaming form. A streaming hasher is created, updated piece by piece and finished once,
 * and the last test does this on four threads at the same time.
 */
#include "platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using test::bytes_of;

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex({}).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(bytes_of("abc")).value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, StreamingEqualsOneCall) {
  std::vector<std::uint8_t> data(1 << 20);
  // i * 31 alone repeats every 256 bytes; the shifted term changes the pattern every 512 bytes, so
  // pieces hashed twice or out of order are more likely to show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
  auto hasher = Sha256::create().value();
  // 77777 is no multiple of SHA-256's 64-byte block (1215 blocks and 17 bytes), so updates end
  // inside a block. The 1048576 bytes take 13 full pieces and a last one of 37475.
  for (std::size_t offset = 0; offset < data.size(); offset += 77777) {
    const std::size_t n = std::min<std::size_t>(77777, data.size() - offset);
    ASSERT_TRUE(hasher.update(std::span(data).subspan(offset, n)));
  }
  const auto digest = hasher.finish().value();
  std::string text;
  for (auto b : digest) text += fmt::format("{:02x}", b);
  EXPECT_EQ(text, sha256_hex(data).value());
}

// Snapshot creation hashes on several threads at once; each hash must stay
// its own even where the provider behind them is shared.
TEST(Sha256, ConcurrentHashesStayIndependent) {
  std::vector<std::vector<std::uint8_t>> inputs;
  std::vector<std::string> expected;
  for (int t = 0; t < 4; ++t) {
    inputs.emplace_back(300000 + t * 1000, static_cast<std::uint8_t>(t * 17 + 1));
    expected.push_back(sha256_hex(inputs.back()).value());
  }
  // Sized before the threads start: each thread writes only its own element and nothing
  // reallocates, so no lock is needed.
  std::vector<std::string> got(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        auto hasher = Sha256::create().value();
        for (std::size_t offset = 0; offset < inputs[t].size(); offset += 4096) {
          const std::size_t n = std::min<std::size_t>(4096, inputs[t].size() - offset);
          if (!hasher.update(std::span(inputs[t]).subspan(offset, n))) return;
        }
        // The digest is held by name: a range over a member of the
        // temporary Result would outlive it.
        const auto digest = hasher.finish().value();
        std::string text;
        for (auto b : digest) text += fmt::format("{:02x}", b);
        // Round 0 stores the digest. A later round that differs stores a word no digest can equal,
        // so the mismatch stays until the final comparison.
        if (round == 0 || text != got[t]) got[t] = round == 0 ? text : "mismatch";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace ck

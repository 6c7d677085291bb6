/*
 * Checks the Deflate and CRC-32 functions against each other across the available backends. A
 * table of codecs pairs each compressor with its decoder, and the tests loop over it, so a stream
 * from one backend is also read by the others. Further tests cover wrong output sizes, damaged
 * streams, decoding in small steps and a checksum continued over two pieces.
 */
#include "storage/deflate.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/storage/zip_test_tools.hpp"

namespace ck {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Compress = std::function<Status(std::span<const std::uint8_t>, Bytes&)>;
using Decompress = std::function<Result<std::size_t>(std::span<const std::uint8_t>, std::span<std::uint8_t>)>;

struct Codec {
  std::string name;
  Compress compress;
  Decompress decompress;
};

// The default entry goes through the general functions, the others name a backend directly.
// Libdeflate joins where the build has it, so a new backend added here is covered by the tests
// that loop over this list.
std::vector<Codec> codecs() {
  std::vector<Codec> all = {
      {"default", deflate_buffer, inflate_buffer},
      {"zlib", deflate_backends::zlib_deflate, deflate_backends::zlib_inflate},
  };
#if CAIRNKEEP_HAVE_LIBDEFLATE
  all.push_back({"libdeflate", deflate_backends::libdeflate_deflate, deflate_backends::libdeflate_inflate});
#endif
  return all;
}

std::vector<std::pair<std::string, Bytes>> inputs() {
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"world-like 100 KiB", test::sample_bytes(100 * 1024, 1)},
      {"incompressible 512 KiB",
       [] {
         // Random bytes leave a compressor nothing to shorten, unlike the zeros below, which
         // shrink to almost nothing.
         Bytes b(512 * 1024);
         std::mt19937 r(7);
         for (auto& x : b) x = static_cast<std::uint8_t>(r());
         return b;
       }()},
      {"zeros 1 MiB", Bytes(1024 * 1024, 0)},
  };
}

TEST(Deflate, EveryCompressorsOutputDecodesWithEveryDecoder) {
  for (const auto& [label, input] : inputs()) {
    for (const auto& writer : codecs()) {
      Bytes compressed = {0xAA};  // output is appended after existing bytes
      ASSERT_TRUE(writer.compress(input, compressed)) << label << " " << writer.name;
      ASSERT_EQ(compressed.front(), 0xAA);
      // Skips the marker byte, which is not part of the stream.
      const auto stream = std::span<const std::uint8_t>(compressed).subspan(1);
      for (const auto& reader : codecs()) {
        // Sized to the exact length, so a decoder must finish with no spare room. For the empty
        // input that is a buffer of zero bytes.
        Bytes output(input.size());
        const auto produced = reader.decompress(stream, output);
        ASSERT_TRUE(produced) << label << " " << writer.name << "->" << reader.name << ": " << produced.error().message;
        EXPECT_EQ(*produced, input.size());
        EXPECT_TRUE(output == input) << label << " " << writer.name << "->" << reader.name;
      }
    }
  }
}

TEST(Deflate, DecoderReportsShortLongAndDamagedStreams) {
  const Bytes input = test::sample_bytes(50 * 1024, 3);
  Bytes compressed;
  ASSERT_TRUE(deflate_backends::zlib_deflate(input, compressed));
  Bytes truncated(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(compressed.size() / 2));
  Bytes garbage = compressed;
  // The lowest bit of the first byte marks the final block and the next two hold its type, so 0xFF
  // sets the type to 3.
  garbage[0] = 0xFF;  // block type 3 does not exist

  for (const auto& codec : codecs()) {
    SCOPED_TRACE(codec.name);
    // Ten bytes too many is no error: the decoder returns the real count and the caller has to
    // compare it.
    Bytes larger(input.size() + 10);
    const auto fewer = codec.decompress(compressed, larger);
    ASSERT_TRUE(fewer);
    EXPECT_EQ(*fewer, input.size());

    // One byte too few must fail with its own message, apart from the one for damage.
    Bytes smaller(input.size() - 1);
    const auto too_long = codec.decompress(compressed, smaller);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "Deflate stream holds more data than recorded");

    // Empty input counts as damaged too, because even a stream of no data needs a block to say so.
    for (const auto& damaged : {truncated, garbage, Bytes{}}) {
      Bytes output(input.size());
      const auto result = codec.decompress(damaged, output);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, "Deflate stream is damaged");
    }
  }
}

TEST(Deflate, StreamingDecoderAcceptsAnySplitOfInputAndOutput) {
  const Bytes input = test::sample_bytes(70 * 1024, 5);
  Bytes compressed;
  ASSERT_TRUE(deflate_buffer(input, compressed));
  // One input byte at a time, then one output byte at a time, then 1 MiB pieces that hold the
  // whole 70 KiB at once.
  for (const auto& [in_piece, out_piece] : {std::pair<std::size_t, std::size_t>{1, 7}, {4096, 1}, {1 << 20, 1 << 20}}) {
    RawInflater inflater;
    Bytes output;
    std::size_t in_pos = 0;
    bool finished = false;
    Bytes buffer(out_piece);
    while (!finished) {
      const auto piece =
          std::span<const std::uint8_t>(compressed).subspan(in_pos, std::min(in_piece, compressed.size() - in_pos));
      const auto step = inflater.step(piece, buffer);
      ASSERT_TRUE(step) << step.error().message;
      // A step may consume nothing while it still has output to hand over, but one that does
      // nothing at all would keep this loop running forever.
      ASSERT_TRUE(step->consumed > 0 || step->produced > 0 || step->finished) << "no progress";
      in_pos += step->consumed;
      // Takes just the bytes of this step, as the rest of the buffer may be left from an earlier
      // one.
      output.insert(output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(step->produced));
      finished = step->finished;
    }
    // The decoder must stop exactly at the end of the stream, with no input left over.
    EXPECT_EQ(in_pos, compressed.size());
    EXPECT_TRUE(output == input) << in_piece << "/" << out_piece;
  }
}

TEST(Deflate, Crc32MatchesTheCheckValueAndContinues) {
  const Bytes check = test::to_bytes("123456789");
  const Bytes big = test::sample_bytes(300 * 1024, 9);
  std::vector<std::pair<std::string, std::function<std::uint32_t(std::uint32_t, std::span<const std::uint8_t>)>>> crcs =
      {{"default", crc32_update}, {"zlib", deflate_backends::zlib_crc32}};
#if CAIRNKEEP_HAVE_LIBDEFLATE
  crcs.emplace_back("libdeflate", deflate_backends::libdeflate_crc32);
#endif
  // The zlib result over all the bytes is the reference for the other backends.
  const std::uint32_t whole = deflate_backends::zlib_crc32(0, big);
  for (const auto& [name, crc] : crcs) {
    EXPECT_EQ(crc(0, check), 0xCBF43926u) << name;
    EXPECT_EQ(crc(0, {}), 0u) << name;
    const auto half = std::span<const std::uint8_t>(big).subspan(0, 1000);
    // The checksum of the first 1000 bytes is the starting value for the rest, which must equal
    // one pass over the whole.
    EXPECT_EQ(crc(crc(0, half), std::span<const std::uint8_t>(big).subspan(1000)), whole) << name;
  }
}

}  // namespace
}  // namespace ck

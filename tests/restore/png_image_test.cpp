/*
 * Checks decode_png against PNG files assembled in memory, a real icon and a set of broken inputs.
 * make_png turns a PngLayout into a whole file through append_chunk and put32, with zlib for
 * compression and checksums, so the expected pixels can be worked out by hand. Rows are passed in
 * already filtered and are not compared with the header, which lets the refusal cases build files
 * that contradict themselves.
 */
#include "restore/png_image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG numbers are big-endian, so the highest byte goes first: 64 becomes 0, 0, 0, 64.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the body alone, while the checksum covers kind and body, so those two are
// joined first. A chunk is 12 bytes longer than its body.
void append_chunk(Bytes& out, std::string_view kind, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  Bytes typed(kind.begin(), kind.end());
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

struct PngLayout {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t bit_depth = 8;
  std::uint8_t colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  Bytes rows;                    // filtered rows, each led by its filter byte
  Bytes palette;
  Bytes transparency;
};

Bytes make_png(const PngLayout& layout) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32(header, layout.width);
  put32(header, layout.height);
  // The three zeros select the standard compression, the standard filtering and no interlacing,
  // and bring the header to its 13 bytes.
  header.insert(header.end(), {layout.bit_depth, layout.colour_type, 0, 0, 0});
  append_chunk(png, "IHDR", header);
  // The order matters to PNG: the palette comes before its transparency, and both come before
  // IDAT.
  if (!layout.palette.empty()) append_chunk(png, "PLTE", layout.palette);
  if (!layout.transparency.empty()) append_chunk(png, "tRNS", layout.transparency);
  // compressBound gives the worst case. compress then sets `size` to what it wrote, and the buffer
  // is cut to that.
  uLongf size = compressBound(static_cast<uLong>(layout.rows.size()));
  Bytes data(size);
  EXPECT_EQ(compress(data.data(), &size, layout.rows.data(), static_cast<uLong>(layout.rows.size())), Z_OK);
  data.resize(size);
  append_chunk(png, "IDAT", data);
  append_chunk(png, "IEND", {});
  return png;
}

TEST(PngImage, DecodesEveryColourTypeToRgba) {
  struct Case {
    const char* name;
    PngLayout layout;
    Bytes rgba;
  };
  // With the Sub filter a sample adds the one to its left: 100, then 5 + 100 = 105. The palette
  // pixels are indexes 1 and 0. Entry 1 is 4, 5, 6 and stays opaque because the transparency list
  // has a single value; entry 0 is 1, 2, 3 with alpha 128.
  const std::vector<Case> cases = {
      {"RGB", {2, 1, 8, 2, {0, 10, 20, 30, 40, 50, 60}, {}, {}}, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"RGBA", {1, 1, 8, 6, {0, 1, 2, 3, 4}, {}, {}}, {1, 2, 3, 4}},
      {"grey, Sub filter", {2, 1, 8, 0, {1, 100, 5}, {}, {}}, {100, 100, 100, 255, 105, 105, 105, 255}},
      {"grey and alpha", {1, 1, 8, 4, {0, 7, 9}, {}, {}}, {7, 7, 7, 9}},
      {"palette with transparency", {2, 1, 8, 3, {0, 1, 0}, {1, 2, 3, 4, 5, 6}, {128}}, {4, 5, 6, 255, 1, 2, 3, 128}},
  };
  for (const Case& c : cases) {
    const auto image = decode_png(make_png(c.layout));
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->width, static_cast<int>(c.layout.width)) << c.name;
    EXPECT_EQ(image->height, static_cast<int>(c.layout.height)) << c.name;
    EXPECT_EQ(image->rgba, c.rgba) << c.name;
  }
}

TEST(PngImage, DecodesTheFixtureWorldsIcon) {
  const std::string bytes = test::read_file(test::fixture_path("worlds/small/icon.png"));
  const auto image = decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 64);
  EXPECT_EQ(image->rgba.size(), 64u * 64u * 4u);
}

TEST(PngImage, RefusesDamagedAndOversizedPictures) {
  const Bytes good = make_png({2, 1, 8, 2, {0, 10, 20, 30, 40, 50, 60}, {}, {}});
  Bytes bad_crc = good;
  // Offset 29 follows 8 signature bytes, 8 bytes of chunk length and kind, and 13 bytes of header.
  bad_crc[29] ^= 0xff;  // the IHDR chunk's CRC-32
  // IEND takes 12 of the 20 bytes; the other 8 are the IDAT checksum and the end of the compressed
  // stream.
  Bytes truncated(good.begin(), good.end() - 20);
  Bytes bad_zlib = good;
  bad_zlib[41] ^= 0xff;  // inside the IDAT chunk's zlib stream
  // A header and an IDAT chunk whose length and body the file ends before:
  // the decoder used before this one passed a null pointer to memcpy here
  // (found by fuzzing).
  const Bytes idat_cut_short = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                0x44, 0x52, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x08, 0x02, 0x00, 0x00,
                                0x00, 0x25, 0x0b, 0xe6, 0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x44, 0x41, 0x54};
  // One filter byte and kMaxPreviewSide + 1 grey samples: the row fits its header, so the width is
  // the one thing to refuse.
  const Bytes too_wide = make_png({kMaxPreviewSide + 1, 1, 8, 0, Bytes(kMaxPreviewSide + 2, 0), {}, {}});
  // Two rows of two grey pixels need 6 bytes, and 3 are given.
  const Bytes missing_rows = make_png({2, 2, 8, 0, {0, 1, 2}, {}, {}});

  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"header CRC-32 wrong", bad_crc},
      {"file cut short", truncated},
      {"damaged zlib stream", bad_zlib},
      {"IDAT cut short after the header", idat_cut_short},
      {"wider than the limit", too_wide},
      {"fewer rows than the header says", missing_rows},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(decode_png(bytes).has_value()) << name;
}

}  // namespace
}  // namespace ck

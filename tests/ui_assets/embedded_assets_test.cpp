// The embedded assets are what the dashboard expects of them: images that
// decode to the sizes and pixel formats it uploads, the exact sound format,
// and fonts whose metrics and coverage match how the theme bakes them.

#include "ui/assets/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "restore/png_image.hpp"

namespace ck::assets {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian, as in PNG and TrueType: 00 01 00 00 reads as 0x00010000. Bytes are widened before
// the shift, so a high bit never lands in the sign of an int. Like the readers below, it does no
// bounds check, so the caller must know that the bytes exist.
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint16_t be16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// Reads the same two bytes as two's complement: FF 00 is 65280 unsigned and -256 here, the value
// expected of the font's descent.
std::int16_t be16s(Bytes b, std::size_t at) {
  return static_cast<std::int16_t>(be16(b, at));
}
std::uint32_t le32(Bytes b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// Little-endian, as in WAV: AC 14 reads as 0x14AC, which is 5292.
std::uint16_t le16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// The view points into the asset itself and needs no terminator, so four-byte tags compare
// directly.
std::string_view text(Bytes b, std::size_t at, std::size_t n) {
  return {reinterpret_cast<const char*>(b.data()) + at, n};
}

// ---- images ---------------------------------------------------------------

struct ImageCase {
  // Also becomes the suffix of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  // A function and not a span, so the bytes are fetched when the test runs, not when the suite is
  // registered.
  Bytes (*bytes)();
  int width;
  int height;
  std::uint8_t colour_type;  // PNG: 2 RGB, 6 RGBA
};

class EmbeddedImage : public testing::TestWithParam<ImageCase> {};

TEST_P(EmbeddedImage, DecodesToItsSizeAndPixelFormat) {
  const ImageCase& c = GetParam();
  const Bytes png = c.bytes();
  // The signature takes 8 bytes and the whole IHDR chunk 25 (length 4, type 4, data 13, checksum
  // 4). More than 33 bytes therefore keeps every fixed offset below in range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(text(png, 12, 4), "IHDR");
  // The IHDR data starts at byte 16 with width and height, four bytes each, followed by the bit
  // depth at 24 and the colour type at 25.
  EXPECT_EQ(be32(png, 16), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(be32(png, 20), static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(png[24], 8) << "bits per channel";
  EXPECT_EQ(png[25], c.colour_type);
  const std::optional<PreviewImage> image = decode_png(png);
  ASSERT_TRUE(image.has_value()) << c.name;
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  // The decoder hands back four channels whatever the file stores, so the RGB banner also gives
  // 2172 × 724 × 4 = 6290112 bytes.
  EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
}

INSTANTIATE_TEST_SUITE_P(Assets, EmbeddedImage,
                         testing::Values(ImageCase{"mark", &mark_png, 512, 512, 6},
                                         ImageCase{"banner", &banner_png, 2172, 724, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Relative luminance of an sRGB colour (0 black, 1 white).
double luminance(double r, double g, double b) {
  // Undoes the sRGB curve, which is a straight line near black and a power curve above it.
  // Channels come in as 0 to 255 and may be fractions.
  const auto linear = [](double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so white gives exactly the top of the range.
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

TEST(EmbeddedImages, TheMarkStandsOnATransparentBackground) {
  const std::optional<PreviewImage> mark = decode_png(mark_png());
  ASSERT_TRUE(mark.has_value());
  // Pixels are stored row by row, with alpha as the fourth byte. For (511, 511) the index is
  // 262143 × 4 + 3 = 1048575, the last byte of a 512 × 512 image.
  const auto alpha = [&](int x, int y) { return mark->rgba[(static_cast<std::size_t>(y) * 512 + x) * 4 + 3]; };
  for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(256, 256), 255);
}

// The name (white) and the tagline (pale blue, the fainter of the two) are
// drawn over the left of the shown band, through a dark veil: that part must
// stay dark enough for the tagline to read at 7:1 contrast, on all but a few
// stray stars.
TEST(EmbeddedImages, TheBannerLeavesTheTitleReadable) {
  const std::optional<PreviewImage> banner = decode_png(banner_png());
  ASSERT_TRUE(banner.has_value());
  const double tagline = luminance(187, 211, 227);
  // With premultiplied blending the veil's colour is added as it is and the image keeps 1 -
  // 46/255, about 0.82. A red value of 100 becomes about 82 + 1 = 83.
  const double veil = 1.0 - 46.0 / 255.0;  // premultiplied (1, 2, 3) at alpha 46
  const int top = static_cast<int>(724 * 0.245);
  // Converts heights in the 166-unit band to image rows, about 2.22 rows each. With top at 177,
  // the loop covers rows 221 to 407 and, across, columns 0 to 650.
  const double rows_per_banner_pixel = 724 * 0.51 / 166;
  std::vector<double> contrast;
  for (int y = top + static_cast<int>(20 * rows_per_banner_pixel);
       y < top + static_cast<int>(104 * rows_per_banner_pixel); ++y) {
    for (int x = 0; x < 2172 * 30 / 100; ++x) {
      const std::uint8_t* p = &banner->rgba[(static_cast<std::size_t>(y) * banner->width + x) * 4];
      const double under = luminance(p[0] * veil + 1, p[1] * veil + 2, p[2] * veil + 3);
      // This is the WCAG contrast ratio, lighter over darker; the 0.05 on both sides stands for
      // ambient light and keeps black from dividing by zero.
      contrast.push_back((tagline + 0.05) / (under + 0.05));
    }
  }
  std::sort(contrast.begin(), contrast.end());
  // Sorted upwards, the worst contrasts come first. Of 187 × 651 = 121737 pixels, the 1217 worst
  // are skipped and the next one must reach 7.
  EXPECT_GE(contrast[contrast.size() / 100], 7.0) << "contrast of the tagline on the 1 % brightest pixels";
}

// ---- sound ----------------------------------------------------------------

TEST(EmbeddedSound, IsMonoPcm22050Hz16BitOf5292SampleBytes) {
  const Bytes wav = notification_wav();
  // 44 header bytes plus 5292 bytes of samples. It is asserted first because the fixed offsets
  // below rely on it.
  ASSERT_EQ(wav.size(), 5336u);
  EXPECT_EQ(text(wav, 0, 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, hence the 8.
  EXPECT_EQ(le32(wav, 4), 5336u - 8);
  EXPECT_EQ(text(wav, 8, 4), "WAVE");
  EXPECT_EQ(text(wav, 12, 4), "fmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le16(wav, 20), 1) << "PCM";
  EXPECT_EQ(le16(wav, 22), 1) << "channels";
  EXPECT_EQ(le32(wav, 24), 22050u);
  // 22050 samples × 1 channel × 2 bytes. The block align below is the last two factors alone.
  EXPECT_EQ(le32(wav, 28), 44100u) << "bytes per second";
  EXPECT_EQ(le16(wav, 32), 2) << "block align";
  EXPECT_EQ(le16(wav, 34), 16) << "bits per sample";
  EXPECT_EQ(text(wav, 36, 4), "data");
  EXPECT_EQ(le32(wav, 40), 5292u);
}

TEST(EmbeddedSound, StartsAndEndsSilentAndNeverClips) {
  const Bytes wav = notification_wav();
  ASSERT_EQ(wav.size(), 5336u);
  std::vector<int> samples;
  // Samples start right after the 44-byte header, two bytes each: 5292 / 2 = 2646, or 0.12
  // seconds.
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) samples.push_back(static_cast<std::int16_t>(le16(wav, at)));
  ASSERT_EQ(samples.size(), 2646u);
  int peak = 0;
  // Samples are held as int, so negating -32768 can't overflow as it would in 16 bits.
  for (const int s : samples) peak = std::max(peak, s < 0 ? -s : s);
  EXPECT_LT(peak, 30000) << "headroom below full scale";
  EXPECT_GT(peak, 8000) << "audible";
  // A sound that begins or ends far from zero is heard as a click. The start has a little leeway;
  // the end must be exactly zero.
  EXPECT_LT(std::abs(samples.front()), 200);
  EXPECT_EQ(samples.back(), 0);
}

// ---- fonts ----------------------------------------------------------------

// The tables of a TrueType file, found through its table directory.
std::optional<Bytes> table(Bytes font, std::string_view tag) {
  // The directory holds its table count at byte 4 and 16-byte records from byte 12: tag, checksum,
  // offset, length. The caller must pass at least the 12-byte header.
  const std::uint16_t count = be16(font, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (text(font, record, 4) == tag) {
      const std::uint32_t offset = be32(font, record + 8);
      const std::uint32_t length = be32(font, record + 12);
      // The sum is made in 64 bits, since two large 32-bit values could wrap round and look as if
      // they fitted. A table reaching past the end counts as absent.
      if (offset + static_cast<std::uint64_t>(length) > font.size()) return std::nullopt;
      return font.subspan(offset, length);
    }
  }
  return std::nullopt;
}

// A name of the Windows platform (UTF-16 big-endian, English), as ASCII.
std::string windows_name(Bytes name, std::uint16_t id) {
  // The name table gives its record count at byte 2 and the start of its string storage at byte 4.
  // Records are 12 bytes from byte 6: platform, encoding, language, name id, length, offset into
  // the storage.
  const std::uint16_t count = be16(name, 2);
  const std::uint16_t strings = be16(name, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t r = 6 + 12 * i;
    if (be16(name, r) == 3 && be16(name, r + 2) == 1 && be16(name, r + 4) == 0x409 && be16(name, r + 6) == id) {
      std::string out;
      const std::size_t at = strings + be16(name, r + 10);
      // The length is in bytes, two per character, and the cast keeps only the low byte, so the
      // result is right for ASCII names only.
      for (std::size_t k = 0; k + 1 < be16(name, r + 8); k += 2) out += static_cast<char>(be16(name, at + k));
      return out;
    }
  }
  // No matching record gives an empty string, which then fails the caller's comparison.
  return {};
}

TEST(DisplayFont, HeadHheaMaxpAndNameSayWhatTheThemeAssumes) {
  const Bytes font = display_font_ttf();
  ASSERT_GT(font.size(), 12u);
  EXPECT_EQ(be32(font, 0), 0x00010000u) << "TrueType outlines";
  const auto head = table(font, "head");
  const auto hhea = table(font, "hhea");
  const auto maxp = table(font, "maxp");
  const auto name = table(font, "name");
  // Stops the test before a missing table is dereferenced.
  ASSERT_TRUE(head && hhea && maxp && name);
  EXPECT_EQ(be32(*head, 12), 0x5F0F3CF5u) << "magic number";
  // Ascent 768 and descent -256 span exactly these 1024 units, so a font baked at a given pixel
  // size has an em of that same size. The glyph measurements in the baking test depend on this.
  EXPECT_EQ(be16(*head, 18), 1024) << "units per em";
  EXPECT_EQ(be16s(*hhea, 4), 768) << "ascent";
  EXPECT_EQ(be16s(*hhea, 6), -256) << "descent";
  EXPECT_EQ(be16s(*hhea, 8), 92) << "line gap";
  EXPECT_EQ(be16(*maxp, 4), 110) << "glyphs";
  EXPECT_EQ(windows_name(*name, 1), "Cairnkeep Pixel");
  EXPECT_EQ(windows_name(*name, 2), "Medium");
  EXPECT_EQ(windows_name(*name, 5), "Version 001.000");
}

// The expected coverage, written out by hand and not read from the font, so a change of the font's
// character set shows up as a failure.
bool display_font_covers(unsigned c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xA9) || c == 0x20AC || c == 0x3000;
}

// Bakes a font through ImGui's atlas, as the theme does, and hands back the
// baked font (owned by `atlas`).
ImFont* bake(ImFontAtlas& atlas, Bytes ttf, float size, const ImWchar* ranges) {
  ImFontConfig config;
  // Otherwise the atlas would try to free memory that was never allocated on the heap.
  config.FontDataOwnedByAtlas = false;  // the bytes live in the binary
  ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(ttf.data()), static_cast<int>(ttf.size()), size,
                                            &config, ranges);
  // Glyphs exist only after Build, so a font that was added but not built is reported as null too.
  if (font == nullptr || !atlas.Build()) return nullptr;
  return font;
}

TEST(DisplayFont, BakesInImGuiWithAGlyphForExactlyTheCoveredCharacters) {
  // Inclusive first and last pairs, ended by a zero. ImGui keeps the pointer and reads it in
  // Build, so the array must live until then.
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2000, 0x20FF, 0x3000, 0x3001, 0};
  for (const float size : {8.0f, 11.0f, 25.0f}) {
    ImFontAtlas atlas;
    ImFont* font = bake(atlas, display_font_ttf(), size, ranges);
    ASSERT_NE(font, nullptr) << size;
    // Capitals are 6 of the em's 8 grid rows tall.
    const ImFontGlyph* capital = font->FindGlyphNoFallback('H');
    ASSERT_NE(capital, nullptr);
    // At size 8 a capital should be 6 pixels tall and at 25 it should be 18.75; the tolerance of
    // one pixel absorbs rasterising.
    EXPECT_NEAR(capital->Y1 - capital->Y0, size * 6 / 8, 1.0) << size;
    for (const ImWchar* r = ranges; r[0] != 0; r += 2) {
      for (unsigned c = r[0]; c <= r[1]; ++c) {
        const bool baked = font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
        // Comparing for equality checks both directions: a covered character that is missing
        // fails, and so does an extra one.
        EXPECT_EQ(baked, display_font_covers(c)) << "U+" << std::hex << c << " at " << size;
      }
    }
    // Ink for a letter, none for the spaces.
    EXPECT_TRUE(font->FindGlyphNoFallback('A')->Visible);
    EXPECT_FALSE(font->FindGlyphNoFallback(' ')->Visible);
    // The ideographic space is one em wide, hence exactly the baked size.
    EXPECT_FLOAT_EQ(font->FindGlyphNoFallback(0x3000)->AdvanceX, size);
  }
}

// The symbols the display font lacks come from the fallback font merged
// behind it; both halves of that arrangement must hold.
TEST(FallbackFont, HasEverySymbolTheDisplayFontLacks) {
  static const ImWchar symbols[] = {0x00B7, 0x25B6, 0x25A0, 0x2026, 0x266A, 0x25C7, 0x203A};
  // Two entries for each of the 7 symbols plus one left at zero, which ends the list: 15 in all.
  static ImWchar ranges[2 * std::size(symbols) + 1] = {};
  // Each symbol becomes a range of one, with the same first and last character.
  for (std::size_t i = 0; i < std::size(symbols); ++i) ranges[2 * i] = ranges[2 * i + 1] = symbols[i];
  ImFontAtlas atlas;
  ImFont* display = bake(atlas, display_font_ttf(), 13.0f, ranges);
  ASSERT_NE(display, nullptr);
  // A separate atlas keeps the fonts unmerged, so each lookup tells what one font alone provides.
  ImFontAtlas fallback_atlas;
  ImFont* fallback = bake(fallback_atlas, fallback_font_ttf(), 13.0f, ranges);
  ASSERT_NE(fallback, nullptr);
  for (const ImWchar c : symbols) {
    // When ImGui merges fonts, the first source with a character wins, so a symbol in the display
    // font would hide the fallback's version.
    EXPECT_EQ(display->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
    const ImFontGlyph* glyph = fallback->FindGlyphNoFallback(c);
    ASSERT_NE(glyph, nullptr) << "U+" << std::hex << c;
    EXPECT_TRUE(glyph->Visible);
  }
}

}  // namespace
}  // namespace ck::assets

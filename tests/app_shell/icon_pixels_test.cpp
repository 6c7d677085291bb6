// The window icon's pixels: the mark shrunk (or grown) to the system's icon size.
#include "app/shell/icon_pixels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ck::app {
namespace {

// Builds small RGBA images in memory and checks what scale_icon_pixels makes of them at a square
// icon size. Image owns the bytes, four to a pixel and row after row, pixels() lends them to the
// scaler, and pixel_at reads single pixels back from the result. The cases cover shrinking,
// transparent edges, growing and input that yields no icon.
struct Image {
  int width;
  int height;
  std::vector<std::uint8_t> rgba;

  Image(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
      : width(w), height(h), rgba(static_cast<std::size_t>(w * h) * 4) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = r;
      rgba[i + 1] = g;
      rgba[i + 2] = b;
      rgba[i + 3] = a;
    }
  }
  void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::uint8_t* pixel = &rgba[static_cast<std::size_t>(y * width + x) * 4];
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
  }
  // The result views rgba without copying it, so the Image must outlive its use.
  RgbaPixels pixels() const { return {width, height, rgba}; }
};

// Here size is the row width of the square icon: at size 4, pixel (2, 1) starts at byte (1 * 4 +
// 2) * 4 = 24.
std::vector<std::uint8_t> pixel_at(const std::vector<std::uint8_t>& rgba, int size, int x, int y) {
  const auto at = rgba.begin() + (y * size + x) * 4;
  return {at, at + 4};
}

TEST(IconPixels, ShrinkingAnEvenColourKeepsIt) {
  // 512 divides evenly by 16 and 32 but not by 20, 24 or 48, so uneven steps are covered too.
  for (const int size : {16, 20, 24, 32, 48}) {
    const Image mark(512, 512, 200, 100, 50, 255);
    const std::vector<std::uint8_t> icon = scale_icon_pixels(mark.pixels(), size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size * size * 4)) << size;
    EXPECT_EQ(pixel_at(icon, size, 0, 0), (std::vector<std::uint8_t>{200, 100, 50, 255})) << size;
    EXPECT_EQ(pixel_at(icon, size, size - 1, size - 1), (std::vector<std::uint8_t>{200, 100, 50, 255})) << size;
  }
}

TEST(IconPixels, TransparentSurroundingsNeitherDarkenNorTintAnEdge) {
  // A 2 x 2 block shrunk into one pixel: one opaque red pixel beside three
  // transparent black ones stays pure red, a quarter covered.
  Image mark(2, 2, 0, 0, 0, 0);
  mark.set(0, 0, 255, 0, 0, 255);
  // Alpha is the mean of the four, 255 / 4 = 63.75, rounded to 64. Red stays 255 because the
  // transparent pixels carry no weight in the colour.
  EXPECT_EQ(scale_icon_pixels(mark.pixels(), 1), (std::vector<std::uint8_t>{255, 0, 0, 64}));
}

TEST(IconPixels, GrowingRepeatsTheNearestPixel) {
  Image mark(2, 1, 0, 0, 0, 255);
  mark.set(1, 0, 255, 255, 255, 255);
  const std::vector<std::uint8_t> icon = scale_icon_pixels(mark.pixels(), 4);
  for (int y = 0; y < 4; ++y) {
    // Columns 1 and 2 meet at the middle: 1 * 2 / 4 = 0 is the black pixel, 2 * 2 / 4 = 1 the
    // white one, with no blend between.
    EXPECT_EQ(pixel_at(icon, 4, 1, y)[0], 0);
    EXPECT_EQ(pixel_at(icon, 4, 2, y)[0], 255);
  }
}

TEST(IconPixels, NothingFromAnEmptyOrShortImageOrAnEmptySize) {
  const Image mark(4, 4, 1, 2, 3, 4);
  EXPECT_TRUE(scale_icon_pixels(mark.pixels(), 0).empty());
  EXPECT_TRUE(scale_icon_pixels({0, 0, {}}, 16).empty());
  // A 4 x 4 image needs 64 bytes; 60 is one pixel short.
  EXPECT_TRUE(scale_icon_pixels({4, 4, std::span(mark.rgba).first(60)}, 16).empty());
}

}  // namespace
}  // namespace ck::app

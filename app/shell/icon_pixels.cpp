/*
 * Resamples an RGBA image to a square with a box filter. For each target pixel, one source span is
 * worked out for its row and one for its column, and the pixels in the rectangle they enclose are
 * summed and averaged. Width and height are scaled separately, so a source that isn't square is
 * stretched to fit.
 */
#include "app/shell/icon_pixels.hpp"

#include <algorithm>
#include <cstddef>

namespace ck::app {
namespace {

// The source columns (or rows) whose centres fall into target pixel `index`
// of `target` pixels over `source` pixels: [first, last), never empty.
struct Span {
  int first;
  int last;
};

// Both ends use the same rounding, so when shrinking one span ends where the next begins and no
// source pixel is skipped or counted twice: 5 source pixels over 2 targets give [0, 3) and [3, 5).
Span source_span(int index, int target, int source) {
  const auto scaled = [&](int at) {
    return static_cast<int>((static_cast<long long>(at) * source + target / 2) / target);
  };
  int first = scaled(index);
  int last = scaled(index + 1);
  // Both ends can round to the same value when growing. With 2 source pixels over 4 targets, index
  // 1 gives 1 and 1; its centre lies at 6 / 8, so it takes source pixel 0.
  if (last <= first) {  // growing: the nearest source pixel
    first =
        std::min(static_cast<int>((static_cast<long long>(index) * source * 2 + source) / (target * 2)), source - 1);
    last = first + 1;
  }
  return {first, last};
}

}  // namespace

std::vector<std::uint8_t> scale_icon_pixels(const RgbaPixels& source, int size) {
  if (size < 1 || source.width <= 0 || source.height <= 0 ||
      source.rgba.size() < static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4) {
    return {};
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    const Span rows = source_span(y, size, source.height);
    for (int x = 0; x < size; ++x) {
      const Span columns = source_span(x, size, source.width);
      // Colour weighted by alpha; alpha averaged over every pixel.
      unsigned long long red = 0, green = 0, blue = 0, alpha = 0, count = 0;
      for (int sy = rows.first; sy < rows.last; ++sy) {
        for (int sx = columns.first; sx < columns.last; ++sx) {
          const std::uint8_t* pixel =
              source.rgba.data() +
              (static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.width) + static_cast<std::size_t>(sx)) *
                  4;
          red += static_cast<unsigned long long>(pixel[0]) * pixel[3];
          green += static_cast<unsigned long long>(pixel[1]) * pixel[3];
          blue += static_cast<unsigned long long>(pixel[2]) * pixel[3];
          alpha += pixel[3];
          ++count;
        }
      }
      std::uint8_t* target =
          out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
      // A fully transparent block keeps the zero colour the vector started with, which also avoids
      // dividing by zero. One opaque red pixel beside one transparent pixel gives red 65025 / 255
      // = 255 and alpha (255 + 1) / 2 = 128.
      if (alpha != 0) {
        target[0] = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
        target[1] = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
        target[2] = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
      }
      target[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  return out;
}

}  // namespace ck::app

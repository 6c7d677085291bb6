// PreviewImage and PNG decoding for world previews.
//
// A PreviewImage holds decoded pixels only (8-bit RGBA, rows top to bottom,
// no padding); turning them into a texture is the dashboard's job. Decoding
// is a pure function of the bytes; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ck {

struct PreviewImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Pictures larger than this on either side are refused, so that a hostile
// icon cannot make the catalogue allocate gigabytes.
inline constexpr int kMaxPreviewSide = 4096;

// The PNG image in `bytes` as RGBA pixels; nothing when it is not a PNG
// image or is larger than kMaxPreviewSide on a side.
[[nodiscard]] std::optional<PreviewImage> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace ck

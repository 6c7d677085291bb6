#include "restore/png_image.hpp"

#include <climits>
#include <cstring>

// stb_image's decoder is compiled here, with internal linkage, so that no
// other copy of it (the GUI toolkit links one) can clash with this one and
// every build gets the same decoder.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG  // nothing but PNG is ever decoded
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace ck {

static_assert(STBI_MAX_DIMENSIONS == kMaxPreviewSide);

std::optional<PreviewImage> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  PreviewImage image;
  image.width = width;
  image.height = height;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  image.rgba.resize(size);
  std::memcpy(image.rgba.data(), pixels, size);
  stbi_image_free(pixels);
  return image;
}

}  // namespace ck

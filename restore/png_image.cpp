#include "restore/png_image.hpp"

#include <memory>

#include <spng.h>

namespace ck {
namespace {

// Chunks an icon has no business holding: no single chunk above 8 MiB, and
// at most 16 MiB of ancillary chunks kept, so that a hostile file cannot make
// the decoder allocate more than the picture itself needs.
constexpr std::size_t kMaxChunkBytes = std::size_t{8} << 20;
constexpr std::size_t kMaxChunkCacheBytes = std::size_t{16} << 20;

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

// libspng is made for untrusted input: it checks every chunk's length and
// CRC-32, the header's fields and the zlib stream, and decodes into a buffer
// whose size we choose from the limits set here.
std::optional<PreviewImage> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(0));
  if (!context) return std::nullopt;
  spng_ctx* png = context.get();
  if (spng_set_image_limits(png, kMaxPreviewSide, kMaxPreviewSide) != 0 ||
      spng_set_chunk_limits(png, kMaxChunkBytes, kMaxChunkCacheBytes) != 0 ||
      spng_set_png_buffer(png, bytes.data(), bytes.size()) != 0) {
    return std::nullopt;
  }

  spng_ihdr header{};
  if (spng_get_ihdr(png, &header) != 0) return std::nullopt;
  std::size_t size = 0;
  if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;

  PreviewImage image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.rgba.resize(size);
  if (spng_decode_image(png, image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return std::nullopt;
  return image;
}

}  // namespace ck

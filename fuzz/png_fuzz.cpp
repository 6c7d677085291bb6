// The world-icon decoder on arbitrary bytes: a decoded picture is within the
// size limit and holds exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.hpp"
#include "restore/png_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = ck::decode_png(std::span(data, size));
  if (!image) return 0;
  CK_FUZZ_CHECK(image->width > 0 && image->width <= ck::kMaxPreviewSide);
  CK_FUZZ_CHECK(image->height > 0 && image->height <= ck::kMaxPreviewSide);
  CK_FUZZ_CHECK(image->rgba.size() == static_cast<std::size_t>(image->width) * image->height * 4);
  return 0;
}

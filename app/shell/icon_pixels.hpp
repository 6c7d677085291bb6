// The window icon at the sizes a system asks for: the RGBA mark scaled to a
// square of `size` pixels.
//
// Shrinking averages every source pixel that falls into a target pixel,
// weighted by its alpha, so that transparent surroundings neither darken nor
// tint the edges; growing repeats the nearest pixel. The result is
// size * size * 4 bytes of straight (not premultiplied) RGBA, rows top to
// bottom; empty for an empty or short source or a size below 1. Pure; safe
// from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "app/texture_store.hpp"

namespace ck::app {

[[nodiscard]] std::vector<std::uint8_t> scale_icon_pixels(const RgbaPixels& source, int size);

}  // namespace ck::app

// Turning decoded pixels into textures the renderer can draw, and freeing
// them. The window shell implements it over its graphics context; tests use
// a recording one.
//
// Textures are made with linear filtering, clamped edges and no mipmaps.
// Called on the user-interface thread only (the graphics context is current
// there).
#pragma once

#include <cstdint>
#include <span>

#include "ui/dashboard_view.hpp"

namespace ck::app {

struct RgbaPixels {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

class TextureStore {
 public:
  virtual ~TextureStore() = default;
  // Null when the texture could not be made.
  [[nodiscard]] virtual ui::TextureHandle upload(const RgbaPixels& pixels) = 0;
  virtual void release(ui::TextureHandle texture) = 0;
};

}  // namespace ck::app

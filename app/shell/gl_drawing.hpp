// The OpenGL side that both window shells share: textures for the
// dashboard's images, and putting each frame of Dear ImGui's draw data on
// the screen.
//
// Frames are drawn into a canvas that keeps the last one (GlCanvas). A
// frame at rest (one that only a repaint deadline asked for: no input
// burst, no size, focus or paint change) redraws only what differs from the
// last frame (DrawDamage), as long as the canvas kept that frame and no
// texture changed since; when nothing differs nothing is drawn and there is
// nothing to swap. Software renderers spend most of an idle second filling
// pixels, so this keeps an idle window cheap.
//
// Call on the user-interface thread with the shell's OpenGL context current
// and the ImGui OpenGL 3 renderer initialised.
#pragma once

#include "app/shell/draw_damage.hpp"
#include "app/shell/gl_canvas.hpp"
#include "app/texture_store.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

class GlFrameRenderer {
 public:
  // Looks the canvas's functions up (without them every frame is drawn
  // whole, straight into the window).
  void load(GlCanvas::Loader loader) { canvas_.load(loader); }
  // Frees the canvas; call before the context goes.
  void release_canvas() { canvas_.release(); }

  // Renders the current frame's draw data (after ImGui::Render) into the
  // window's back buffer; false when nothing changed and the window already
  // shows this frame, so that the caller does not swap.
  [[nodiscard]] bool render(bool at_rest);

  // A texture of the pixels (linear filtering, clamped edges, no mipmaps);
  // null for an empty or short image or when OpenGL gives no texture.
  [[nodiscard]] ui::TextureHandle upload(const RgbaPixels& pixels);
  void release(ui::TextureHandle texture);

 private:
  GlCanvas canvas_;
  DrawDamage damage_;
  bool textures_changed_ = true;
};

}  // namespace ck::app

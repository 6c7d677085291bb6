// The OpenGL side that both window shells share: textures for the
// dashboard's images, and putting Dear ImGui's draw data on the screen.
//
// Call on the user-interface thread with the shell's OpenGL context current
// and the ImGui OpenGL 3 renderer initialised.
#pragma once

#include "app/texture_store.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

// A texture of the pixels (linear filtering, clamped edges, no mipmaps);
// null for an empty or short image or when OpenGL gives no texture.
[[nodiscard]] ui::TextureHandle upload_gl_texture(const RgbaPixels& pixels);
void release_gl_texture(ui::TextureHandle texture);

// Clears the framebuffer of the current ImGui display size and renders
// the frame's draw data into it (the caller swaps the buffers).
void render_imgui_draw_data();

}  // namespace ck::app

/*
 * Draws Dear ImGui's frame, limited to the damaged part when the canvas still holds the last
 * picture, and turns pixel buffers into textures. render measures the damage, chooses a partial or
 * whole redraw, and goes through the canvas when there is one. A successful upload and each
 * release set textures_changed_, which makes the next render a whole one.
 */
#include "app/shell/gl_drawing.hpp"

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>  // GL_CLAMP_TO_EDGE: Windows' gl.h stops at OpenGL 1.1
#include <imgui.h>
#include <imgui_impl_opengl3.h>

namespace ck::app {

bool GlFrameRenderer::render(bool at_rest) {
  ImDrawData& draw_data = *ImGui::GetDrawData();
  const ImGuiIO& io = ImGui::GetIO();
  const int width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
  const int height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);

  // Measured for whole redraws too, so that the stored frame is the latest one.
  DamageRect damage = damage_.measure(draw_data);
  bool kept = false;
  const bool on_canvas = canvas_.begin(width, height, kept);
  // Draw data names a texture only by its handle, so a changed picture behind the same handle
  // would go unnoticed without textures_changed_.
  const bool partial = on_canvas && kept && at_rest && !textures_changed_;
  textures_changed_ = false;
  if (!partial) {
    damage = {draw_data.DisplayPos.x, draw_data.DisplayPos.y, draw_data.DisplayPos.x + draw_data.DisplaySize.x,
              draw_data.DisplayPos.y + draw_data.DisplaySize.y};
  }
  if (damage.empty()) {
    if (on_canvas) canvas_.unbind();  // the window already shows this frame: no swap
    return false;
  }

  glViewport(0, 0, width, height);
  if (partial) {
    // The renderer sets its own scissor for each command from the clip rectangle, so those are
    // narrowed; the scissor below limits glClear.
    DrawDamage::limit_to(draw_data, damage);
    const ImVec2 scale = io.DisplayFramebufferScale;
    const auto x = static_cast<GLint>((damage.min_x - draw_data.DisplayPos.x) * scale.x);
    const auto y = static_cast<GLint>((damage.min_y - draw_data.DisplayPos.y) * scale.y);
    const auto w = static_cast<GLsizei>((damage.max_x - damage.min_x) * scale.x);
    const auto h = static_cast<GLsizei>((damage.max_y - damage.min_y) * scale.y);
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts y from the bottom: with height 600, y 100 and h 50, the box starts at 450.
    glScissor(x, height - (y + h), w, h);
  }
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(&draw_data);
  // Off before present, whose blit would otherwise copy only the scissor box.
  glDisable(GL_SCISSOR_TEST);
  if (on_canvas) canvas_.present();
  return true;
}

ui::TextureHandle GlFrameRenderer::upload(const RgbaPixels& pixels) {
  // Four bytes a pixel, multiplied as size_t to avoid int overflow: 64 by 64 needs 16384.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.rgba.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
    return nullptr;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return nullptr;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are packed without padding, and a row length of 0 means the picture's width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.rgba.data());
  // Puts back the binding found on entry.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  textures_changed_ = true;
  // The handle is the texture's number cast to a pointer; zero was ruled out above, so null can
  // mean no texture.
  return reinterpret_cast<ui::TextureHandle>(static_cast<std::uintptr_t>(texture));
}

void GlFrameRenderer::release(ui::TextureHandle texture) {
  const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
  if (name != 0) glDeleteTextures(1, &name);
  textures_changed_ = true;
}

}  // namespace ck::app

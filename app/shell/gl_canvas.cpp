/*
 * Owns a framebuffer with one colour renderbuffer and copies it to the window's buffer. load comes
 * first; begin then reuses or remakes the buffers, and after drawing either present or unbind
 * gives the binding back to the window. The OpenGL calls go through a table of function pointers
 * shared by the whole process, and loaded_ tells whether that table is complete.
 */
#include "app/shell/gl_canvas.hpp"

#define GL_GLEXT_PROTOTYPES 0
#if defined(_WIN32)
#include <windows.h>  // what Windows' gl.h expects before it
#endif
#include <GL/gl.h>
#include <GL/glext.h>

namespace ck::app {
namespace {

struct Functions {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
};
Functions gl;  // one graphics context per process: the window's

template <class Function>
bool look_up(GlCanvas::Loader loader, const char* name, Function& function) {
  function = reinterpret_cast<Function>(loader(name));
  return function != nullptr;
}

}  // namespace

void GlCanvas::load(Loader loader) {
  // The chain stops at the first function not found, leaving the later pointers as they were;
  // loaded_ is true only when all ten were found.
  loaded_ = look_up(loader, "glGenFramebuffers", gl.gen_framebuffers) &&
            look_up(loader, "glDeleteFramebuffers", gl.delete_framebuffers) &&
            look_up(loader, "glBindFramebuffer", gl.bind_framebuffer) &&
            look_up(loader, "glGenRenderbuffers", gl.gen_renderbuffers) &&
            look_up(loader, "glDeleteRenderbuffers", gl.delete_renderbuffers) &&
            look_up(loader, "glBindRenderbuffer", gl.bind_renderbuffer) &&
            look_up(loader, "glRenderbufferStorage", gl.renderbuffer_storage) &&
            look_up(loader, "glFramebufferRenderbuffer", gl.framebuffer_renderbuffer) &&
            look_up(loader, "glCheckFramebufferStatus", gl.check_framebuffer_status) &&
            look_up(loader, "glBlitFramebuffer", gl.blit_framebuffer);
}

// On false, kept is false too and the caller draws without the canvas.
bool GlCanvas::begin(int width, int height, bool& kept) {
  kept = false;
  if (!loaded_ || width <= 0 || height <= 0) return false;
  if (framebuffer_ != 0 && width == width_ && height == height_) {
    gl.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    kept = true;
    return true;
  }
  // Frees the buffers of the old size; on first use both names are zero and only the binding is
  // reset.
  release();
  gl.gen_framebuffers(1, &framebuffer_);
  gl.gen_renderbuffers(1, &colour_);
  gl.bind_renderbuffer(GL_RENDERBUFFER, colour_);
  gl.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  if (gl.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Also binds the window's buffer again, so a caller that gets false draws there.
    release();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

// Needs a begin that returned true, as the function pointers are not checked here. The scissor
// test also limits a blit, so it must be off for the whole canvas to be copied.
void GlCanvas::present() {
  gl.bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.blit_framebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
}

void GlCanvas::unbind() {
  gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
}

void GlCanvas::release() {
  // Without the full table nothing was ever created, and the pointers may be null.
  if (!loaded_) return;
  gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
  if (framebuffer_ != 0) gl.delete_framebuffers(1, &framebuffer_);
  if (colour_ != 0) gl.delete_renderbuffers(1, &colour_);
  // Zeroed names make a second release delete nothing and the next begin build anew.
  framebuffer_ = 0;
  colour_ = 0;
  width_ = 0;
  height_ = 0;
}

}  // namespace ck::app

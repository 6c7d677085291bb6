// An offscreen colour buffer that keeps the last frame, so a frame can
// redraw only what changed and still show a whole picture: draw into the
// canvas (begin), then copy it to the window's back buffer (present) before
// the swap. The window's own back buffer may hold anything after a swap;
// the canvas always holds the last frame.
//
// Needs OpenGL 3.0 framebuffer objects, looked up through the shell's
// function loader; without them ready() is false and the shell draws whole
// frames straight into the window. Create, use and destroy with the
// window's context current, on the user-interface thread.
#pragma once

namespace ck::app {

class GlCanvas {
 public:
  using Loader = void* (*)(const char* name);

  // Looks the framebuffer functions up; call once the context is current.
  void load(Loader loader);
  [[nodiscard]] bool ready() const { return loaded_; }

  // Binds the canvas for drawing, made anew (and so empty) when the size
  // changed: `kept` says whether it still holds the last frame.
  [[nodiscard]] bool begin(int width, int height, bool& kept);
  // Copies the canvas to the window's back buffer and binds that again.
  void present();
  // Binds the window's buffer again without copying (nothing changed).
  void unbind();
  // Frees the canvas; also done by the destructor's owner before the context goes.
  void release();

 private:
  bool loaded_ = false;
  unsigned framebuffer_ = 0;
  unsigned colour_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ck::app

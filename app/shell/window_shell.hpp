// The window shell: the one system-specific piece of the dashboard. It opens
// the main window with an OpenGL context and a Dear ImGui context bound to
// its platform and renderer backends, runs the idle loop that calls the
// frame, and turns pixels into textures.
//
// The idle loop waits for events with a timeout and draws a frame only when
// woken by input, a size, focus or activation change, a paint request, or a
// repaint deadline: the frame asks for the next one (request_repaint_after)
// and at rest that is once a second. For 300 ms after any input it draws
// about 60 frames a second (Dear ImGui needs a frame to see the release of
// a click). It never spins. The rule lives in app/shell/frame_pacer.hpp.
//
// A close request reaches the frame as FrameInput::close_requested; the
// window closes only when a frame answers FrameOutcome::Close.
//
// One implementation per system, chosen by the build (SDL2 + OpenGL 3 on
// Linux, Win32 + WGL + OpenGL 3 on Windows); nothing outside app/shell/
// knows which. Every member is called on the thread that created the shell
// (the user-interface thread).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/frame.hpp"
#include "app/sound_sink.hpp"
#include "app/texture_store.hpp"
#include "base/result.hpp"

namespace ck::app {

struct WindowOptions {
  std::string title;  // also the application's id
  int width = 0;      // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  RgbaPixels icon;  // must stay valid while the shell is being created
};

class WindowShell : public TextureStore {
 public:
  // Called between the toolkit's new frame and its rendering.
  using FrameFunction = std::function<FrameOutcome(const FrameInput&)>;

  // Runs the idle loop until a frame answers Close.
  virtual void run(const FrameFunction& frame) = 0;
  // The next frame comes within `delay` even without input.
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // The notification sound's way out on this system.
  virtual SoundSink& sound() = 0;
};

// Opens the window (shown) and makes the ImGui context current. Fails with
// the system's message when no window or no OpenGL 3 context can be had.
[[nodiscard]] Result<std::unique_ptr<WindowShell>> create_window_shell(const WindowOptions& options);

}  // namespace ck::app

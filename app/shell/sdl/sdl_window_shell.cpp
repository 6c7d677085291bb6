// The window shell on SDL2 with an OpenGL 3 context.
#include <chrono>
#include <memory>
#include <string>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/shell/frame_pacer.hpp"
#include "app/shell/gl_drawing.hpp"
#include "app/shell/sdl/sdl_sound_sink.hpp"
#include "app/shell/window_shell.hpp"

namespace ck::app {
namespace {

using Clock = FramePacer::Clock;

// Input and Wake both lead to a frame, but through different pacer calls; Close also wakes the
// pacer, so that a frame can answer the request.
enum class EventKind { Ignored, Input, Wake, Close };

EventKind classify(const SDL_Event& event, Uint32 window_id) {
  switch (event.type) {
    case SDL_QUIT:
      return EventKind::Close;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return EventKind::Input;
    case SDL_WINDOWEVENT:
      // Only window events are matched against this window's id; the mouse, key and text events
      // above count as input without that check.
      if (event.window.windowID != window_id) return EventKind::Ignored;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return EventKind::Close;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
          return EventKind::Input;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_TAKE_FOCUS:
          return EventKind::Wake;
        default:
          return EventKind::Ignored;
      }
    default:
      return EventKind::Ignored;
  }
}

std::string sdl_error(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

class SdlWindowShell final : public WindowShell {
 public:
  // Also cleans up after an open() that failed half-way, hence the checks. The order matters: the
  // canvas and the ImGui renderer free OpenGL objects and need the context, and the context goes
  // before its window.
  ~SdlWindowShell() override {
    renderer_.release_canvas();
    if (imgui_renderer_) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_platform_) ImGui_ImplSDL2_Shutdown();
    if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
    // Must come before SDL_Quit: left to member destruction, the sink would close its device after
    // SDL had shut down.
    sound_.reset();
    if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Each step builds on the one before, from SDL through window and context to ImGui and its
  // backends. A failure returns at once and leaves what was already created to the destructor.
  Status open(const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // "0" stops SDL from asking an X11 window manager to turn off compositing for this window.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
    // Video alone: audio is started on its own so that no sound device only
    // means no sound.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return fail(sdl_error("SDL_Init"));
    sound_ = std::make_unique<SdlSoundSink>();

    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    const auto flags =
        static_cast<SDL_WindowFlags>(SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
    if (window_ == nullptr) return fail(sdl_error("SDL_CreateWindow"));
    window_id_ = SDL_GetWindowID(window_);
    SDL_SetWindowMinimumSize(window_, options.min_width, options.min_height);
    set_icon(options.icon);

    gl_context_ = SDL_GL_CreateContext(window_);
    if (gl_context_ == nullptr) return fail(sdl_error("SDL_GL_CreateContext"));
    SDL_GL_MakeCurrent(window_, gl_context_);
    // Applies to the current context, so it follows SDL_GL_MakeCurrent. An interval of 1 makes
    // swaps wait for the display's refresh.
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Null keeps ImGui from reading or writing a settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    imgui_platform_ = ImGui_ImplSDL2_InitForOpenGL(window_, gl_context_);
    if (!imgui_platform_) return fail("the window backend could not start");
    // GLSL 1.30 is the shading language of OpenGL 3.0, the version requested above.
    imgui_renderer_ = ImGui_ImplOpenGL3_Init("#version 130");
    if (!imgui_renderer_) return fail("OpenGL 3 is not available on this display");
    renderer_.load([](const char* name) { return SDL_GL_GetProcAddress(name); });
    return ok();
  }

  // One pass draws a frame if one is due, lets the sound device close, then sleeps until the
  // pacer's deadline or an event. The loop ends only when a frame answers Close.
  void run(const FrameFunction& frame) override {
    bool close_requested = false;
    for (;;) {
      if (pacer_.frame_due(Clock::now())) {
        const bool at_rest = pacer_.frame_started(Clock::now());
        if (render(frame, FrameInput{close_requested}, at_rest) == FrameOutcome::Close) return;
        // The request is offered to one frame only; if that frame doesn't answer Close, the window
        // stays open until asked again.
        close_requested = false;
      }
      sound_->release_when_quiet();

      const auto wait = pacer_.wait(Clock::now()).count();
      SDL_Event event;
      // With a wait of 250 this sleeps up to 250 ms and wakes early for an event; a timeout skips
      // the inner loop and goes back to the frame check. A wait of zero or less only polls, since
      // SDL would take -1 as no time limit.
      bool got = wait > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0 : SDL_PollEvent(&event) != 0;
      while (got) {
        // ImGui sees every event, including those that classify() ignores for pacing.
        ImGui_ImplSDL2_ProcessEvent(&event);
        switch (classify(event, window_id_)) {
          case EventKind::Input:
            pacer_.input(Clock::now());
            break;
          case EventKind::Wake:
            pacer_.wake();
            break;
          case EventKind::Close:
            close_requested = true;
            pacer_.wake();
            break;
          case EventKind::Ignored:
            break;
        }
        // Empties the queue before the next frame, so a burst of mouse moves costs one frame and
        // not one each.
        got = SDL_PollEvent(&event) != 0;
      }
    }
  }

  void request_repaint_after(std::chrono::milliseconds delay) override { pacer_.repaint_after(Clock::now(), delay); }

  // Valid only once open() has got past SDL_Init, where the sink is created.
  SoundSink& sound() override { return *sound_; }

  ui::TextureHandle upload(const RgbaPixels& pixels) override { return renderer_.upload(pixels); }
  void release(ui::TextureHandle texture) override { renderer_.release(texture); }

 private:
  // The window is usable without an icon, so failures here are passed over silently. Rows are
  // taken as tightly packed, width * 4 bytes each, in R, G, B, A byte order on any machine.
  void set_icon(const RgbaPixels& icon) {
    if (icon.width <= 0 || icon.height <= 0) return;
    // SDL only reads the pixels while setting the icon.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  // The callback must run between NewFrame and Render, because that is when ImGui accepts widgets.
  // The frame is finished even when the outcome is Close.
  FrameOutcome render(const FrameFunction& frame, const FrameInput& input, bool at_rest) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const FrameOutcome outcome = frame(input);
    ImGui::Render();
    // After a swap the back buffer's contents are undefined, so swapping without having drawn
    // could show a wrong picture.
    if (renderer_.render(at_rest)) SDL_GL_SwapWindow(window_);
    return outcome;
  }

  SDL_Window* window_ = nullptr;
  Uint32 window_id_ = 0;
  SDL_GLContext gl_context_ = nullptr;
  bool imgui_platform_ = false;
  bool imgui_renderer_ = false;
  std::unique_ptr<SdlSoundSink> sound_;
  GlFrameRenderer renderer_;
  FramePacer pacer_{Clock::now()};
};

}  // namespace

Result<std::unique_ptr<WindowShell>> create_window_shell(const WindowOptions& options) {
  auto shell = std::make_unique<SdlWindowShell>();
  // On failure the error is copied out first, then the shell's destructor undoes the part of
  // open() that succeeded.
  if (auto opened = shell->open(options); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<WindowShell>(std::move(shell));
}

}  // namespace ck::app

// The window shell on SDL2 with an OpenGL 3 context.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/shell/draw_damage.hpp"
#include "app/shell/gl_canvas.hpp"
#include "app/shell/sdl/sdl_sound_sink.hpp"
#include "app/shell/window_shell.hpp"

namespace ck::app {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kActiveAfterInput = 300ms;
constexpr auto kActiveFrameInterval = 16ms;
// Even without any repaint request the loop looks round this often.
constexpr auto kLongestWait = 1000ms;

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

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

class SdlWindowShell final : public WindowShell {
 public:
  ~SdlWindowShell() override {
    canvas_.release();
    if (imgui_renderer_) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_platform_) ImGui_ImplSDL2_Shutdown();
    if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
    sound_.reset();
    if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  Status open(const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
    // Video alone: audio is started on its own so that no sound device only
    // means no sound.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return fail(sdl_error("SDL_Init"));
    sound_ = std::make_unique<SdlSoundSink>();

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    const auto flags = static_cast<SDL_WindowFlags>(SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
    if (window_ == nullptr) return fail(sdl_error("SDL_CreateWindow"));
    window_id_ = SDL_GetWindowID(window_);
    SDL_SetWindowMinimumSize(window_, options.min_width, options.min_height);
    set_icon(options.icon);

    gl_context_ = SDL_GL_CreateContext(window_);
    if (gl_context_ == nullptr) return fail(sdl_error("SDL_GL_CreateContext"));
    SDL_GL_MakeCurrent(window_, gl_context_);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    imgui_platform_ = ImGui_ImplSDL2_InitForOpenGL(window_, gl_context_);
    if (!imgui_platform_) return fail("the window backend could not start");
    imgui_renderer_ = ImGui_ImplOpenGL3_Init("#version 130");
    if (!imgui_renderer_) return fail("OpenGL 3 is not available on this display");
    canvas_.load([](const char* name) { return SDL_GL_GetProcAddress(name); });
    return ok();
  }

  void run(const FrameFunction& frame) override {
    Clock::time_point active_until = Clock::now() + kActiveAfterInput;  // the first frames come at once
    Clock::time_point last_frame{};
    bool close_requested = false;
    bool draw = true;
    for (;;) {
      if (draw) {
        draw = false;
        repaint_at_ = Clock::time_point::max();
        last_frame = Clock::now();
        if (render(frame, FrameInput{close_requested}, last_frame >= active_until) == FrameOutcome::Close) return;
        close_requested = false;
      }
      sound_->release_when_quiet();

      const Clock::time_point now = Clock::now();
      Clock::time_point next = std::min(repaint_at_, now + kLongestWait);
      if (now < active_until) next = std::min(next, last_frame + kActiveFrameInterval);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();

      SDL_Event event;
      bool got = wait > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0 : SDL_PollEvent(&event) != 0;
      while (got) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        switch (classify(event, window_id_)) {
          case EventKind::Input:
            active_until = Clock::now() + kActiveAfterInput;
            draw = true;
            break;
          case EventKind::Wake:
            draw = true;
            break;
          case EventKind::Close:
            close_requested = true;
            draw = true;
            break;
          case EventKind::Ignored:
            break;
        }
        got = SDL_PollEvent(&event) != 0;
      }
      const Clock::time_point after = Clock::now();
      if (after >= repaint_at_) draw = true;
      // Through the burst after input, and one frame past its end.
      if (last_frame < active_until && after >= last_frame + kActiveFrameInterval) draw = true;
    }
  }

  void request_repaint_after(std::chrono::milliseconds delay) override {
    repaint_at_ = std::min(repaint_at_, Clock::now() + delay);
  }

  SoundSink& sound() override { return *sound_; }

  ui::TextureHandle upload(const RgbaPixels& pixels) override {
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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    textures_changed_ = true;
    return reinterpret_cast<ui::TextureHandle>(static_cast<std::uintptr_t>(texture));
  }

  void release(ui::TextureHandle texture) override {
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
    if (name != 0) glDeleteTextures(1, &name);
    textures_changed_ = true;
  }

 private:
  void set_icon(const RgbaPixels& icon) {
    if (icon.width <= 0 || icon.height <= 0) return;
    // SDL only reads the pixels while setting the icon.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()),
                                                              icon.width, icon.height, 32, icon.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  // Draws a frame into the canvas and shows it. At rest, when no texture
  // changed, only what differs from the last frame is drawn (and nothing at
  // all, not even a swap, when nothing differs).
  FrameOutcome render(const FrameFunction& frame, const FrameInput& input, bool at_rest) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const FrameOutcome outcome = frame(input);
    ImGui::Render();
    ImDrawData& draw_data = *ImGui::GetDrawData();
    const ImGuiIO& io = ImGui::GetIO();
    const int width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);

    DamageRect damage = damage_.measure(draw_data);
    bool kept = false;
    const bool on_canvas = canvas_.begin(width, height, kept);
    const bool partial = on_canvas && kept && at_rest && !textures_changed_;
    textures_changed_ = false;
    if (!partial) {
      damage = {draw_data.DisplayPos.x, draw_data.DisplayPos.y, draw_data.DisplayPos.x + draw_data.DisplaySize.x,
                draw_data.DisplayPos.y + draw_data.DisplaySize.y};
    }
    if (damage.empty()) {
      if (on_canvas) canvas_.unbind();  // the window already shows this frame: no swap
      return outcome;
    }

    glViewport(0, 0, width, height);
    if (partial) {
      DrawDamage::limit_to(draw_data, damage);
      const ImVec2 scale = io.DisplayFramebufferScale;
      const auto x = static_cast<GLint>((damage.min_x - draw_data.DisplayPos.x) * scale.x);
      const auto y = static_cast<GLint>((damage.min_y - draw_data.DisplayPos.y) * scale.y);
      const auto w = static_cast<GLsizei>((damage.max_x - damage.min_x) * scale.x);
      const auto h = static_cast<GLsizei>((damage.max_y - damage.min_y) * scale.y);
      glEnable(GL_SCISSOR_TEST);
      glScissor(x, height - (y + h), w, h);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&draw_data);
    glDisable(GL_SCISSOR_TEST);
    if (on_canvas) canvas_.present();
    SDL_GL_SwapWindow(window_);
    return outcome;
  }

  SDL_Window* window_ = nullptr;
  Uint32 window_id_ = 0;
  SDL_GLContext gl_context_ = nullptr;
  bool imgui_platform_ = false;
  bool imgui_renderer_ = false;
  std::unique_ptr<SdlSoundSink> sound_;
  GlCanvas canvas_;
  DrawDamage damage_;
  bool textures_changed_ = true;
  Clock::time_point repaint_at_ = Clock::time_point::max();
};

}  // namespace

Result<std::unique_ptr<WindowShell>> create_window_shell(const WindowOptions& options) {
  auto shell = std::make_unique<SdlWindowShell>();
  if (auto opened = shell->open(options); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<WindowShell>(std::move(shell));
}

}  // namespace ck::app

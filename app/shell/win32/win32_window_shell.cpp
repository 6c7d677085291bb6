// The window shell on Win32 with a WGL OpenGL context.
//
// The window class has its own device context (CS_OWNDC), which the OpenGL
// context keeps for the window's life. The context is OpenGL 3.3 core where
// wglCreateContextAttribsARB exists, else the plain one, and must report at
// least OpenGL 3.0: PCs without their maker's graphics driver offer only
// Windows' OpenGL 1.1, and the shell then fails with a message that says
// so instead of crashing in the renderer.
//
// The idle loop sleeps in MsgWaitForMultipleObjectsEx and draws when the
// frame pacer says so (at rest only what changed, through GlFrameRenderer).
// Windows runs its own modal loop while the user drags the frame, so WM_SIZE
// and WM_PAINT draw the frame directly: the window redraws live while it is
// resized or uncovered.
#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_win32.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/frame_pacer.hpp"
#include "app/shell/gl_drawing.hpp"
#include "app/shell/win32/message_kind.hpp"
#include "app/shell/win32/window_icon.hpp"
#include "app/shell/window_shell.hpp"
#include "platform/windows/win_text.hpp"

// The backend's header leaves this declaration to its user, so that it need
// not include <windows.h> itself.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

namespace ck::app {
namespace {

using Clock = FramePacer::Clock;

constexpr const wchar_t* kWindowClass = L"CairnkeepWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = 0;

// An OpenGL entry point that opengl32.dll does not export; null when the
// driver lacks it (some drivers answer 1, 2, 3 or -1 instead of null).
template <typename Function>
Function gl_extension(const char* name) {
  const PROC address = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(address);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) return nullptr;
  // Through the generic function type, which GCC accepts without a cast warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// GlCanvas's loader.
void* gl_function(const char* name) {
  return reinterpret_cast<void*>(gl_extension<void (*)()>(name));
}

std::string system_failure(const char* call) {
  return std::string(call) + ": " + win::error_text(GetLastError());
}

// The major version at the start of GL_VERSION ("4.5 (Compatibility Profile) Mesa ..."); 0 when unreadable.
int gl_major_version(const char* version) {
  if (version == nullptr) return 0;
  return std::atoi(version);
}

std::string gl_text(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text != nullptr ? std::string(text) : std::string("unknown");
}

// The outer size of a window whose client area is `width` x `height`.
SIZE outer_size(int width, int height) {
  RECT rect{0, 0, width, height};
  AdjustWindowRectEx(&rect, kWindowStyle, FALSE, kWindowExStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

class Win32WindowShell final : public WindowShell {
 public:
  Win32WindowShell() : instance_(GetModuleHandleW(nullptr)) {}

  ~Win32WindowShell() override {
    if (gl_context_ != nullptr) renderer_.release_canvas();
    if (imgui_renderer_) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_platform_) ImGui_ImplWin32_Shutdown();
    if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
    if (gl_context_ != nullptr) {
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(gl_context_);
    }
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // no more messages reach this object
      DestroyWindow(window_);
    }
    if (class_registered_) UnregisterClassW(kWindowClass, instance_);
    if (big_icon_ != nullptr) DestroyIcon(big_icon_);
    if (small_icon_ != nullptr) DestroyIcon(small_icon_);
  }

  Status open(const WindowOptions& options) {
    min_width_ = options.min_width;
    min_height_ = options.min_height;
    big_icon_ = create_window_icon(options.icon, GetSystemMetrics(SM_CXICON));
    small_icon_ = create_window_icon(options.icon, GetSystemMetrics(SM_CXSMICON));

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = &Win32WindowShell::window_procedure;
    window_class.hInstance = instance_;
    window_class.hIcon = big_icon_;
    window_class.hIconSm = small_icon_;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) return fail(system_failure("RegisterClassExW"));
    class_registered_ = true;

    // Centred on the primary monitor's work area, never above or left of it.
    const SIZE outer = outer_size(options.width, options.height);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);
    const std::wstring title = win::utf8_to_utf16(options.title);
    window_ = CreateWindowExW(kWindowExStyle, kWindowClass, title.c_str(), kWindowStyle, x, y, outer.cx, outer.cy,
                              nullptr, nullptr, instance_, this);
    if (window_ == nullptr) return fail(system_failure("CreateWindowExW"));
    device_context_ = GetDC(window_);
    if (device_context_ == nullptr) return fail(system_failure("GetDC"));

    if (auto context = create_gl_context(); !context) return context;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    imgui_platform_ = ImGui_ImplWin32_Init(window_);
    if (!imgui_platform_) return fail("the window backend could not start");
    imgui_renderer_ = ImGui_ImplOpenGL3_Init(core_profile_ ? "#version 330 core" : "#version 130");
    if (!imgui_renderer_) return fail(gl_too_old_message());
    renderer_.load(&gl_function);

    ShowWindow(window_, SW_SHOWDEFAULT);
    return ok();
  }

  void run(const FrameFunction& frame) override {
    frame_ = &frame;
    while (!closing_) {
      if (pacer_.frame_due(Clock::now())) draw_frame();
      if (closing_) break;
      const auto wait = pacer_.wait(Clock::now());
      if (wait.count() > 0) {
        // MWMO_INPUTAVAILABLE: input already seen but still queued (what
        // follows a mouse-button message) ends the wait at once.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(wait.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      }
      pump_messages();
    }
    frame_ = nullptr;
  }

  void request_repaint_after(std::chrono::milliseconds delay) override { pacer_.repaint_after(Clock::now(), delay); }

  SoundSink& sound() override { return sound_; }

  ui::TextureHandle upload(const RgbaPixels& pixels) override { return renderer_.upload(pixels); }
  void release(ui::TextureHandle texture) override { renderer_.release(texture); }

 private:
  Status create_gl_context() {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(device_context_, &format);
    if (chosen == 0) return fail(system_failure("ChoosePixelFormat"));
    if (!SetPixelFormat(device_context_, chosen, &format)) return fail(system_failure("SetPixelFormat"));

    // The plain context first: the call that makes a 3.3 core one is an
    // extension, found only while a context is current.
    gl_context_ = wglCreateContext(device_context_);
    if (gl_context_ == nullptr) return fail(system_failure("wglCreateContext"));
    if (!wglMakeCurrent(device_context_, gl_context_)) return fail(system_failure("wglMakeCurrent"));
    if (auto create_context = gl_extension<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB")) {
      const int attributes[] = {
          WGL_CONTEXT_MAJOR_VERSION_ARB,    3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB,
          WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
      if (HGLRC core = create_context(device_context_, nullptr, attributes); core != nullptr) {
        if (wglMakeCurrent(device_context_, core)) {
          wglDeleteContext(gl_context_);
          gl_context_ = core;
          core_profile_ = true;
        } else {
          wglDeleteContext(core);
          wglMakeCurrent(device_context_, gl_context_);
        }
      }
    }
    if (gl_major_version(reinterpret_cast<const char*>(glGetString(GL_VERSION))) < 3) return fail(gl_too_old_message());
    if (auto swap_interval = gl_extension<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT")) swap_interval(1);
    return ok();
  }

  static std::string gl_too_old_message() {
    return "Cairnkeep needs OpenGL 3.0 or later, and this display offers OpenGL " + gl_text(GL_VERSION) + " (" +
           gl_text(GL_RENDERER) +
           "). Install the graphics driver from the maker of your graphics card or computer, then start Cairnkeep "
           "again.";
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    // Null before WM_NCCREATE (WM_GETMINMAXINFO comes first) and after teardown began.
    auto* shell = reinterpret_cast<Win32WindowShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return shell->handle(window, message, wparam, lparam);
  }

  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (classify_message(message)) {
      case MessageKind::Input:
      case MessageKind::MouseButton:
        pacer_.input(Clock::now());
        break;
      case MessageKind::Wake:
        pacer_.wake();
        break;
      case MessageKind::Close:
        // The frame decides; the window goes only when a frame answers Close.
        close_requested_ = true;
        pacer_.wake();
        return 0;
      case MessageKind::Ignored:
        break;
    }
    if (imgui_platform_ && ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam) != 0) return 1;

    switch (message) {
      case WM_GETMINMAXINFO: {
        const SIZE least = outer_size(min_width_, min_height_);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = POINT{least.cx, least.cy};
        return 0;
      }
      case WM_SIZE:
        // Also inside Windows' modal sizing loop, where run() does not get a turn.
        if (wparam != SIZE_MINIMIZED) draw_frame_now();
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        draw_frame_now();
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;  // the frame covers the whole client area
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  // Dispatches what is queued, but returns after a mouse-button message so
  // that the loop draws a frame before the next one.
  void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        close_requested_ = true;
        pacer_.wake();
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (classify_message(message.message) == MessageKind::MouseButton) return;
    }
  }

  // A frame from inside a message handler, when the loop runs and no frame is under way.
  void draw_frame_now() {
    if (frame_ != nullptr && !in_frame_ && !closing_) draw_frame();
  }

  void draw_frame() {
    in_frame_ = true;
    // Frames for a size or paint change are never at rest: they draw the whole picture.
    const bool at_rest = pacer_.frame_started(Clock::now());
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplWin32_NewFrame();
    ImGui::NewFrame();
    const FrameOutcome outcome = (*frame_)(FrameInput{close_requested_});
    close_requested_ = false;
    ImGui::Render();
    if (renderer_.render(at_rest)) SwapBuffers(device_context_);
    in_frame_ = false;
    if (outcome == FrameOutcome::Close) closing_ = true;
  }

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HDC device_context_ = nullptr;  // the class's own: valid for the window's life
  HGLRC gl_context_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  bool class_registered_ = false;
  bool core_profile_ = false;
  bool imgui_platform_ = false;
  bool imgui_renderer_ = false;
  int min_width_ = 0;
  int min_height_ = 0;

  const FrameFunction* frame_ = nullptr;  // while run() runs
  bool in_frame_ = false;
  bool close_requested_ = false;
  bool closing_ = false;
  FramePacer pacer_{Clock::now()};
  GlFrameRenderer renderer_;
  SystemSoundSink sound_;
};

}  // namespace

Result<std::unique_ptr<WindowShell>> create_window_shell(const WindowOptions& options) {
  auto shell = std::make_unique<Win32WindowShell>();
  if (auto opened = shell->open(options); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<WindowShell>(std::move(shell));
}

}  // namespace ck::app

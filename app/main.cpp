// cairnkeep: the dashboard. Takes no arguments. On Windows the entry point is
// wWinMain (a program with a window and no console); elsewhere main.
//
// Start-up, in order: the mark is decoded for the window icon and the window
// opens (1120 x 760, at least 900 x 620, titled "Cairnkeep"); then the
// fonts, the style, the two textures ("cairnkeep-mark" and
// "cairnkeep-voxel-banner", whose pixels were decoded meanwhile on a helper
// thread), the settings, the game folders, the backup folder and the
// application state, which starts the monitor when a backup style was saved
// (otherwise the first-run dialog is open) and builds the catalogue once.
// The window shell then runs frames until the window closes. An embedded
// image that does not decode ends the program with its message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

#include "app/app_state.hpp"
#include "app/fatal.hpp"
#include "app/shell/window_shell.hpp"
#include "restore/png_image.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/dashboard.hpp"
#include "ui/theme.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kMarkInvalid = "embedded Cairnkeep mark must be a valid image";
constexpr const char* kBannerInvalid = "embedded Cairnkeep banner must be a valid image";

ck::PreviewImage decode_or_die(std::span<const std::uint8_t> png, const char* message) {
  std::optional<ck::PreviewImage> image = ck::decode_png(png);
  if (!image) ck::app::fatal_error(message);
  return std::move(*image);
}

ck::app::RgbaPixels pixels_of(const ck::PreviewImage& image) {
  return {image.width, image.height, image.rgba};
}

// Textures the program cannot draw without are a fault of the build.
ck::ui::TextureHandle upload_or_die(ck::app::TextureStore& store, const ck::PreviewImage& image, const char* message) {
  ck::ui::TextureHandle texture = store.upload(pixels_of(image));
  if (texture == nullptr) ck::app::fatal_error(message);
  return texture;
}

// The textures' pixels, decoded on a helper thread while the window opens
// (opening it loads the OpenGL driver, which takes a while on its own).
struct TexturePixels {
  std::optional<ck::PreviewImage> mark;
  std::optional<ck::PreviewImage> banner;
};
TexturePixels decode_texture_pixels() {
  return {ck::decode_png(ck::assets::mark_png()), ck::decode_png(ck::assets::banner_png())};
}
std::future<TexturePixels> start_decoding_textures() {
  try {
    return std::async(std::launch::async, decode_texture_pixels);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, decode_texture_pixels);  // decoded when needed
  }
}

int run_dashboard() {
  namespace app = ck::app;
  const auto started = std::chrono::steady_clock::now();

  std::future<TexturePixels> texture_pixels = start_decoding_textures();
  const ck::PreviewImage icon = decode_or_die(ck::assets::mark_png(), kMarkInvalid);
  app::WindowOptions options;
  options.title = "Cairnkeep";
  options.width = 1120;
  options.height = 760;
  options.min_width = 900;
  options.min_height = 620;
  options.icon = pixels_of(icon);
  auto shell = app::create_window_shell(options);
  if (!shell) app::fatal_error(shell.error().message);
  app::WindowShell& window = **shell;

  ck::ui::install_fonts({ck::assets::display_font_ttf(), ck::assets::fallback_font_ttf()});
  ck::ui::install_style();
  // "cairnkeep-mark" and "cairnkeep-voxel-banner": linear, clamped, no mipmaps.
  TexturePixels pixels = texture_pixels.get();
  if (!pixels.mark) app::fatal_error(kMarkInvalid);
  const ck::ui::TextureHandle mark = upload_or_die(window, *pixels.mark, kMarkInvalid);
  if (!pixels.banner) app::fatal_error(kBannerInvalid);
  const ck::ui::TextureHandle banner = upload_or_die(window, *pixels.banner, kBannerInvalid);
  pixels = {};

  app::AppServices services;
  services.textures = &window;
  services.sound = &window.sound();
  services.notification_wave = ck::assets::notification_wav();
  services.draw_dashboard = [](const ck::ui::DashboardView& view) { return ck::ui::draw_dashboard(view); };
  services.request_repaint_after = [&window](std::chrono::milliseconds delay) { window.request_repaint_after(delay); };

  auto application = std::make_unique<app::Application>(app::gather_startup_facts(), mark, banner, std::move(services));

  // CAIRNKEEP_TRACE_STARTUP=1 prints the time from start to the first frame on stderr.
  const bool trace_startup = std::getenv("CAIRNKEEP_TRACE_STARTUP") != nullptr;
  bool first_frame = true;
  window.run([&](const app::FrameInput& input) {
    const app::FrameOutcome outcome = application->frame(input);
    if (first_frame && trace_startup) {
      const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
      // The wall clock too, so that a script can count from before the process started.
      const auto wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
      std::fprintf(stderr, "cairnkeep: first frame after %.1f ms, at %.3f s since 1970\n", elapsed.count(),
                   wall.count());
      std::fflush(stderr);
    }
    first_frame = false;
    return outcome;
  });

  if (!application->shut_down(250ms)) {
    // A backup still runs; the store loses nothing when it is cut short, and
    // leaving now keeps the window's close immediate.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  application.reset();
  shell->reset();
  return EXIT_SUCCESS;
}

}  // namespace

#if defined(_WIN32)
#include <windows.h>

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/, int /*show*/) {
  return run_dashboard();
}
#else
int main() {
  return run_dashboard();
}
#endif

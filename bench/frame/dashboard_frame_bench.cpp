// The application's frame with the whole dashboard, headless, over a
// catalogue of 100 worlds with 50 restore points each and one world
// selected: CPU time of the user-interface thread per frame, and of the whole
// process (which includes the 5-second catalogue rebuild on its worker).
// The clock advances 1/60 s a frame, as in the burst after input.
//
//   build/bench/frame/dashboard_frame_bench [FRAMES]
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "app/app_state.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/imgui/headless_imgui.hpp"
#include "ui/dashboard.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWorlds = 100;
constexpr int kPointsPerWorld = 50;

// CPU time the calling thread has used so far. Sleeping and the work of other threads do not
// count, and only the difference of two readings taken on one thread is of use here.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
// The same summed over the threads of the process, so with several of them busy it can advance
// faster than wall time.
double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Worlds with their icon and 50 restore points each (listed, never read).
struct Tree {
  // Members are initialised in the order of declaration, and game and backup are built from root,
  // so root has to stay first. The random suffix keeps two runs from sharing a folder.
  fs::path root = fs::temp_directory_path() / fmt::format("cairnkeep-frame-bench-{}", std::random_device{}());
  fs::path game = root / "game";
  fs::path backup = root / "backup";
  Tree() {
    const fs::path icon = fs::path(CAIRNKEEP_FIXTURES_DIR) / "worlds/small/icon.png";
    const fs::path subfolder = backup / ck::game_id(game);
    const auto now = fs::file_time_type::clock::now();
    for (int w = 0; w < kWorlds; ++w) {
      const std::string name = fmt::format("World {:03}", w);
      fs::create_directories(game / "saves" / name);
      fs::copy_file(icon, game / "saves" / name / "icon.png");
      fs::create_directories(subfolder / name);
      for (int p = 0; p < kPointsPerWorld; ++p) {
        const fs::path point = subfolder / name / fmt::format("{} 01-01-2026 {:04} hrs.ckp", name, p);
        write_text(point, "{}");
        // Ages run from 100 minutes for p = 0 down to 51 minutes for p = 49: the points of a world
        // lie one minute apart, in the order of their numbers, and none lies in the future.
        fs::last_write_time(point, now - std::chrono::minutes(100 - p));
      }
    }
  }
  // A failed removal ends up in the error code; an exception leaving a destructor would end the
  // program.
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Drops the pixels and hands out a new handle for each upload, counting from 1 so that none is
// null. Nothing is freed, so handles do not repeat.
class CountingTextures final : public ck::app::TextureStore {
 public:
  ck::ui::TextureHandle upload(const ck::app::RgbaPixels&) override {
    return reinterpret_cast<ck::ui::TextureHandle>(++count_);
  }
  void release(ck::ui::TextureHandle) override {}

 private:
  std::uintptr_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  // Declared before the application so that it is destroyed after it: the folders are removed once
  // nothing uses them.
  Tree tree;
  // Settings writes (none happen here) and the monitor log stay in the tree.
  setenv("APPDATA", (tree.root / "appdata").c_str(), 1);

  ck::test::HeadlessImGui gui;
  CountingTextures textures;
  ck::app::SilentSoundSink sound;
  auto clock = std::chrono::steady_clock::now();
  ck::app::AppServices services;
  services.textures = &textures;
  services.sound = &sound;
  services.draw_dashboard = [](const ck::ui::DashboardView& view) { return ck::ui::draw_dashboard(view); };
  services.request_repaint_after = [](std::chrono::milliseconds) {};
  // Captured by reference, so the application sees the time that step sets below. It keeps this
  // function and the pointers to textures and sound, so all three are declared before it.
  services.now = [&clock] { return clock; };
  services.monitor_log = tree.root / "monitor.log";

  ck::app::StartupFacts facts;
  facts.config.backup_mode = ck::BackupMode::Separate;
  facts.config.backup_dir = tree.backup;
  facts.game_folders = {tree.game};
  facts.backup_folder = {tree.backup, false};
  ck::app::Application app(std::move(facts), nullptr, nullptr, std::move(services));
  app.wait_for_catalogue(10s);
  if (app.state().catalogue.size() != kWorlds) {
    std::fprintf(stderr, "unexpected catalogue: %zu worlds\n", app.state().catalogue.size());
    return 1;
  }
  app.select_world(app.state().catalogue[kWorlds / 2].world_path);

  // 300 steps of 16667 microseconds make 5 seconds, so the default 3000 frames cover 50 simulated
  // seconds, about ten rebuild periods, however fast they really run.
  const auto step = [&] {
    clock += std::chrono::microseconds(16667);
    return app.frame();
  };
  gui.frames(60, step);  // warm-up: windows settle, glyphs and cards are laid out

  double worst = 0;
  int over_budget = 0;
  const double thread_start = thread_cpu_seconds();
  const double process_start = process_cpu_seconds();
  for (int i = 0; i < frames; ++i) {
    const double before = thread_cpu_seconds();
    gui.frame(step);
    const double spent = thread_cpu_seconds() - before;
    worst = std::max(worst, spent);
    if (spent > 2e-3) ++over_budget;
  }
  const double thread_total = thread_cpu_seconds() - thread_start;
  const double process_total = process_cpu_seconds() - process_start;
  std::printf("frames: %d (%d worlds x %d restore points, one selected; %zu preview textures)\n", frames, kWorlds,
              kPointsPerWorld, app.previews().size());
  // Totals are seconds over the whole run: 1.5 s over 3000 frames prints as 0.500 ms a frame.
  std::printf("user-interface thread CPU: %.3f ms a frame (worst %.3f ms; %d frames over 2 ms)\n",
              thread_total * 1e3 / frames, worst * 1e3, over_budget);
  std::printf("process CPU (with catalogue rebuilds every 5 s of frames): %.3f ms a frame\n",
              process_total * 1e3 / frames);
  return 0;
}

// One dashboard frame as the application draws it, headless: 100 worlds with
// 50 restore points each, one world selected (its restore points open above
// the cards), the monitor running. A frame is ImGui's NewFrame, the whole
// dashboard and Render (the draw lists the renderer would upload); the
// budget is 1 ms of CPU a frame.
//
//   build/bench/dashboard_bench [--benchmark_min_time=2]
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "ui/assets/embedded_assets.hpp"
#include "ui/dashboard.hpp"
#include "ui/theme.hpp"

namespace {

constexpr int kWorlds = 100;
constexpr int kPointsPerWorld = 50;

ck::ui::DashboardView big_view() {
  ck::ui::DashboardView view;
  view.monitor_running = true;
  view.monitor_elapsed_seconds = 4000.0;
  view.game_folder_count = 3;
  view.system_text = "Linux \xC2\xB7 Local + Drive";
  // Any non-null handle: nothing is uploaded headless.
  void* texture = &view;
  view.mark = texture;
  view.banner = texture;
  for (int w = 0; w < kWorlds; ++w) {
    ck::ui::WorldCard card;
    card.name = fmt::format("World number {}", w);
    card.world_path = fmt::format("/home/player/.minecraft/saves/{}", card.name);
    card.secondary = "Official launcher";
    card.available = w % 7 != 0;
    card.icon = w % 2 == 0 ? texture : nullptr;
    for (int p = 0; p < kPointsPerWorld; ++p) {
      card.restore_points.push_back(
          {fmt::format("/backups/{}/{}_2024-05-{:02}_12-00-00.ckp", card.name, card.name, p % 28 + 1),
           static_cast<std::int64_t>(p) * 3600});
    }
    view.worlds.push_back(std::move(card));
  }
  view.selected_world = view.worlds[3].world_path;
  view.status = ck::ui::StatusLine{"Monitor is running in the background.", true};
  return view;
}

void BM_DashboardFrame(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1120.0f, 760.0f);
  io.DeltaTime = 1.0f / 60.0f;
  ck::ui::install_fonts({ck::assets::display_font_ttf(), ck::assets::fallback_font_ttf()});
  ck::ui::install_style();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  // The pointer rests on the first card, so one card animates its lift.
  io.MousePos = ImVec2(200.0f, 640.0f);

  const ck::ui::DashboardView view = big_view();
  std::size_t vertices = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    benchmark::DoNotOptimize(ck::ui::draw_dashboard(view));
    ImGui::Render();
    vertices = static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_DashboardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

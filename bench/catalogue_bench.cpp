// Catalogue rebuilds as the dashboard runs them every few seconds: 100 worlds
// with 50 restore points each, nothing changed since the last rebuild. Half
// of the worlds have their folder and icon; the other half exist only as
// restore points, so their preview comes from the newest snapshot.
//
//   build/bench/catalogue_bench [--benchmark_min_time=2]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "restore/catalogue.hpp"
#include "storage/snapshot.hpp"

#ifndef CAIRNKEEP_FIXTURES_DIR
#define CAIRNKEEP_FIXTURES_DIR "tests/fixtures"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kWorlds = 100;
constexpr int kPointsPerWorld = 50;

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct Tree {
  fs::path root;
  fs::path game;
  fs::path backup;

  Tree() {
    root = fs::temp_directory_path() / fmt::format("cairnkeep-catalogue-bench-{}", std::random_device{}());
    game = root / "game";
    backup = root / "backup";
    const fs::path icon = fs::path(CAIRNKEEP_FIXTURES_DIR) / "worlds/small/icon.png";

    // One real snapshot with an icon; its manifest is the newest restore
    // point of every world (the store is shared, so copies resolve to it).
    const fs::path template_world = game / "saves" / "Template";
    fs::create_directories(template_world);
    fs::copy_file(icon, template_world / "icon.png");
    write_text(template_world / "level.dat", "level");
    auto manifest = ck::create_snapshot(template_world, backup, false, true);
    if (!manifest) {
      std::fprintf(stderr, "snapshot failed: %s\n", manifest.error().message.c_str());
      std::exit(1);
    }
    fs::remove_all(template_world);

    const fs::path subfolder = backup / ck::game_id(game);
    const auto now = fs::file_time_type::clock::now();
    for (int w = 0; w < kWorlds; ++w) {
      const std::string name = fmt::format("World {:03}", w);
      if (w % 2 == 0) {
        fs::create_directories(game / "saves" / name);
        fs::copy_file(icon, game / "saves" / name / "icon.png");
        write_text(game / "saves" / name / "level.dat", "level");
      }
      const fs::path points = subfolder / name;
      fs::create_directories(points);
      for (int p = 0; p < kPointsPerWorld - 1; ++p) {
        const fs::path point = points / fmt::format("{} 01-01-2026 {:04} hrs.ckp", name, p);
        write_text(point, "{}");
        fs::last_write_time(point, now - std::chrono::hours(100 - p));
      }
      const fs::path newest = points / fmt::format("{} latest.ckp", name);
      fs::copy_file(*manifest, newest);
      fs::last_write_time(newest, now - std::chrono::minutes(5));
    }
    fs::remove(*manifest);
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Tree& tree() {
  static Tree instance;
  return instance;
}

void BM_CatalogueRebuildUnchanged(benchmark::State& state) {
  Tree& t = tree();
  const std::vector<fs::path> games = {t.game};
  ck::Catalogue catalogue;
  catalogue.rebuild(games, t.backup);  // the first build fills the preview cache
  if (catalogue.worlds().size() != kWorlds || catalogue.worlds().back().restore_points.size() != kPointsPerWorld) {
    state.SkipWithError("unexpected catalogue");
    return;
  }
  for (auto _ : state) {
    catalogue.rebuild(games, t.backup);
    benchmark::DoNotOptimize(catalogue.worlds().data());
  }
  int previews = 0;
  for (const auto& world : catalogue.worlds()) previews += world.preview != nullptr ? 1 : 0;
  state.counters["worlds"] = static_cast<double>(catalogue.worlds().size());
  state.counters["previews"] = previews;
}
BENCHMARK(BM_CatalogueRebuildUnchanged)->Unit(benchmark::kMillisecond);

// For comparison: the same build without a cache reads every preview.
void BM_CatalogueBuildCold(benchmark::State& state) {
  Tree& t = tree();
  const std::vector<fs::path> games = {t.game};
  for (auto _ : state) {
    auto worlds = ck::build_catalogue(games, t.backup);
    benchmark::DoNotOptimize(worlds.data());
  }
}
BENCHMARK(BM_CatalogueBuildCold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

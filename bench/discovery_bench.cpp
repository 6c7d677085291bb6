// Discovery of a home folder whose launcher roots hold many files: the walk
// caps keep start-up short however large the launcher folders grow.
//
// Builds a fake home (HOME pointed at a temporary folder) with the official
// game folder and a Prism root holding 200000 files spread over instances
// (mods, assets, logs); the game folders of the instances come first and
// last in the tree. Run: build/bench/discovery_bench [file-count]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "game/discovery.hpp"
#include "platform/known_folders.hpp"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& path) {
  std::ofstream(path, std::ios::binary).put('x');
}

void build_home(const fs::path& home, std::size_t files) {
  fs::create_directories(home / ".minecraft" / "saves" / "World");
  const fs::path instances = home / ".local" / "share" / "PrismLauncher" / "instances";
  constexpr std::size_t kPerFolder = 500;
  std::size_t made = 0;
  for (std::size_t instance = 0; made < files; ++instance) {
    const fs::path game = instances / ("pack-" + std::to_string(instance)) / ".minecraft";
    fs::create_directories(game / "saves" / "World");
    for (const char* kind : {"mods", "resourcepacks", "assets/objects"}) {
      for (std::size_t folder = 0; folder < 4 && made < files; ++folder) {
        const fs::path target = game / kind / std::to_string(folder);
        fs::create_directories(target);
        for (std::size_t i = 0; i < kPerFolder && made < files; ++i, ++made) {
          touch(target / ("f" + std::to_string(i)));
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("cairnkeep-discovery-bench-" + std::to_string(random()));
  const fs::path home = root / "home";

  std::printf("building a home with %zu files below a launcher root...\n", files);
  build_home(home, files);
  for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    (void)ck::unset_environment(name);
  }
  if (!ck::set_environment("HOME", home)) return 1;

  const auto locations = ck::launcher_locations(ck::OsFamily::Linux);
  double best = 1e9;
  std::size_t found = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    found = ck::discover_game_folders({}, locations).size();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("round %d: %.1f ms, %zu game folders\n", round + 1, took.count(), found);
    if (took.count() < best) best = took.count();
  }
  std::printf("discovery over %zu files: best %.1f ms (%zu game folders)\n", files, best, found);

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return found > 0 ? 0 : 1;
}

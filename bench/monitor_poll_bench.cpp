// One poll of the monitor over 500 worlds: listing the saves folder, sorting
// the worlds, and one lock query on each `session.lock`. A poll must cost well
// under 10 ms of CPU; it opens only `session.lock` files and never reads a
// world's contents.
//
//   BM_PollFreeWorlds  no world in use (the common case between sessions)
//   BM_PollHeldWorlds  every world held (open-file-description locks taken
//                      by this process), so each poll also updates the table
//
// Run: build/bench/monitor_poll_bench   (compare the CPU column)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "monitor/monitor.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kWorlds = 500;

class GameFolder {
 public:
  GameFolder() {
    root_ = fs::temp_directory_path() / ("cairnkeep-poll-bench-" + std::to_string(std::random_device{}()));
    for (int i = 0; i < kWorlds; ++i) {
      const fs::path world = root_ / "game" / "saves" / ("World " + std::to_string(i));
      fs::create_directories(world / "region");
      std::ofstream(world / "session.lock") << "\xE2\x98\x83";
      std::ofstream(world / "level.dat") << "not read by a poll";
    }
  }
  ~GameFolder() {
    for (const int fd : held_) ::close(fd);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // Takes a lock on every world's session.lock; false where it cannot.
  bool hold_all() {
#ifdef F_OFD_SETLK
    for (const auto& entry : fs::directory_iterator(root_ / "game" / "saves")) {
      const int fd = ::open((entry.path() / "session.lock").c_str(), O_RDWR | O_CLOEXEC);
      struct flock request {};
      request.l_type = F_WRLCK;
      request.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &request) != 0) return false;
      held_.push_back(fd);
    }
    return true;
#else
    return false;
#endif
  }

  ck::MonitorSettings settings() const {
    ck::MonitorSettings s;
    s.game_folders = {root_ / "game"};
    s.backup_folder = root_ / "backups";
    s.style = std::make_shared<ck::SharedBackupStyle>(ck::BackupMode::Separate);
    s.clock = [] { return std::uint64_t{1700000000}; };
    s.operations.create_snapshot = [](const fs::path&, const fs::path&, ck::BackupMode, ck::LogSink&,
                                      ck::Progress*) -> ck::Result<fs::path> {
      return ck::fail("not in this benchmark");
    };
    s.operations.convert_legacy = [](const fs::path&, ck::LogSink&) { return std::size_t{0}; };
    s.operations.consolidate = [](const fs::path&, ck::LogSink&) { return std::size_t{0}; };
    return s;
  }

 private:
  fs::path root_;
  std::vector<int> held_;
};

void run_polls(benchmark::State& state, bool held) {
  GameFolder folder;
  if (held && !folder.hold_all()) {
    state.SkipWithError("open-file-description locks are not available");
    return;
  }
  ck::NullLogSink log;
  ck::Monitor monitor(folder.settings(), log);
  if (!monitor.start()) {
    state.SkipWithError("the monitor did not start");
    return;
  }
  monitor.poll();  // the first poll runs the maintenance pass
  for (auto _ : state) benchmark::DoNotOptimize(monitor.poll());
  state.counters["worlds"] = kWorlds;
  state.counters["tracked"] = static_cast<double>(monitor.tracked().size());
}

void BM_PollFreeWorlds(benchmark::State& state) {
  run_polls(state, false);
}
void BM_PollHeldWorlds(benchmark::State& state) {
  run_polls(state, true);
}

BENCHMARK(BM_PollFreeWorlds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollHeldWorlds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

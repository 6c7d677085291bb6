// How much a backup slows a game that runs beside it: a CPU-bound stand-in
// for the game (threads doing a fixed amount of arithmetic per work unit)
// is timed alone, beside a first backup of a generated world at normal
// priority, and beside the same backup at background priority (as the
// monitor and `backup --low-priority` run it: the calling thread and every
// worker at nice 10 and the idle I/O class). Prints the stand-in's rate in
// each case and its loss against running alone.
//
//   build/bench/low_priority_bench [--work DIR] [--gib N] [--game-threads N] [--keep]
//
// The rate alone is measured before, between and after the two backups and
// averaged, so that load from elsewhere on the machine shows as spread
// rather than as loss. The world is freshly written, so it is read from the
// page cache: the figure is the processor's share; the idle I/O class only
// matters where a disk is busy.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/generated_world.hpp"
#include "platform/thread_priority.hpp"
#include "storage/snapshot.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One work unit: a fixed run of integer arithmetic that stays in registers,
// as a game's tick logic mostly does (about a millisecond on a current core).
std::uint64_t work_unit(std::uint64_t seed) {
  std::uint64_t x = seed | 1;
  for (int i = 0; i < 400000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

class GameStandIn {
 public:
  explicit GameStandIn(int threads) {
    for (int t = 0; t < threads; ++t) {
      threads_.emplace_back([this, t] {
        std::uint64_t x = static_cast<std::uint64_t>(t) + 1;
        while (!stop_.load(std::memory_order_relaxed)) {
          x = work_unit(x);
          units_.fetch_add(1, std::memory_order_relaxed);
        }
        sink_.fetch_xor(x, std::memory_order_relaxed);
      });
    }
  }
  ~GameStandIn() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  [[nodiscard]] std::uint64_t units() const { return units_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> units_{0};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

// Units per second of the stand-in over `seconds` while `during` runs (or
// for `seconds` when `during` is empty); the time `during` took.
struct Measured {
  double rate = 0;
  double seconds = 0;
};

Measured measure(const GameStandIn& game, double seconds, const std::function<void()>& during = {}) {
  const auto start = Clock::now();
  const std::uint64_t before = game.units();
  if (during) {
    during();
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return {static_cast<double>(game.units() - before) / elapsed, elapsed};
}

double backup(const fs::path& world, const fs::path& backups, ck::WorkerPriority priority) {
  fs::remove_all(backups);
  double seconds = 0;
  // The monitor backs up from a thread of its own, lowered as its workers are.
  std::thread thread([&] {
    if (priority == ck::WorkerPriority::Background) (void)ck::enter_background_priority();
    ck::SnapshotOptions options;
    options.worker_priority = priority;
    const auto start = Clock::now();
    auto created = ck::create_snapshot(world, backups, false, false, options);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!created) {
      std::fprintf(stderr, "backup failed: %s\n", created.error().message.c_str());
      std::exit(1);
    }
  });
  thread.join();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = fs::temp_directory_path() / "cairnkeep-low-priority-bench";
  double gib = 1.0;
  int game_threads = 2;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (arg == "--gib" && i + 1 < argc) {
      gib = std::atof(argv[++i]);
    } else if (arg == "--game-threads" && i + 1 < argc) {
      game_threads = std::atoi(argv[++i]);
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--work DIR] [--gib N] [--game-threads N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  const fs::path world = work / "game" / "saves" / "Bench World";
  const fs::path backups = work / "backups";
  fs::remove_all(work);
  const auto plan = ck::bench::plan_world(world, static_cast<std::uint64_t>(gib * 1024 * 1024 * 1024));
  ck::bench::write_world(plan);
  std::uint64_t world_bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(world)) {
    if (entry.is_regular_file()) world_bytes += entry.file_size();
  }
  fmt::print("world: {:.2f} GiB, {} cores, game stand-in: {} thread(s)\n",
             static_cast<double>(world_bytes) / (1024.0 * 1024 * 1024), std::thread::hardware_concurrency(),
             game_threads);

  GameStandIn game(game_threads);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm up
  std::vector<double> alone;
  alone.push_back(measure(game, 4).rate);
  double normal_seconds = 0;
  const Measured normal =
      measure(game, 0, [&] { normal_seconds = backup(world, backups, ck::WorkerPriority::Normal); });
  alone.push_back(measure(game, 4).rate);
  double low_seconds = 0;
  const Measured low = measure(game, 0, [&] { low_seconds = backup(world, backups, ck::WorkerPriority::Background); });
  alone.push_back(measure(game, 4).rate);

  double alone_rate = 0;
  double alone_min = alone.front();
  double alone_max = alone.front();
  for (const double rate : alone) {
    alone_rate += rate / static_cast<double>(alone.size());
    alone_min = std::min(alone_min, rate);
    alone_max = std::max(alone_max, rate);
  }
  const auto loss = [&](double rate) { return 100.0 * (1.0 - rate / alone_rate); };
  fmt::print("game alone:                         {:8.1f} units/s (runs from {:.1f} to {:.1f})\n", alone_rate,
             alone_min, alone_max);
  fmt::print("game beside a normal backup:        {:8.1f} units/s, loss {:5.1f} %  (backup {:.1f} s, {:.0f} MB/s)\n",
             normal.rate, loss(normal.rate), normal_seconds, static_cast<double>(world_bytes) / 1e6 / normal_seconds);
  fmt::print("game beside a low-priority backup:  {:8.1f} units/s, loss {:5.1f} %  (backup {:.1f} s, {:.0f} MB/s)\n",
             low.rate, loss(low.rate), low_seconds, static_cast<double>(world_bytes) / 1e6 / low_seconds);
  if (!keep) fs::remove_all(work);
  return 0;
}

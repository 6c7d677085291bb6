// The real cairnkeep-cli killed with SIGKILL at random moments while it backs
// up, converts (and consolidates), restores and prunes. After each kill:
//   - every committed restore point verifies;
//   - the legacy ZIP, or its verified conversion, exists;
//   - the world is whole: after the recovery the next start makes, it is the
//     old world or the restored one, never a mix, never gone.
// At the end an uninterrupted run of the operation, a backup and a prune
// succeed and leave nothing temporary behind.
//
// CAIRNKEEP_KILL_ROUNDS sets the rounds per operation (the test labelled
// "long" runs hundreds); CAIRNKEEP_KILL_SEED repeats a run's moments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/restore_recovery.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/prune.hpp"
#include "tests/faults/fault_scene.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;

int rounds() {
  const char* text = std::getenv("CAIRNKEEP_KILL_ROUNDS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 24;
}

std::uint32_t seed() {
  const char* text = std::getenv("CAIRNKEEP_KILL_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

struct KillRound {
  std::vector<std::string> arguments;
  bool finished = false;  // the program ended on its own before the kill
};

struct Operation {
  const char* name;
  std::function<void(test::Scene&)> prepare;                      // once
  std::function<void(test::Scene&, int round)> before_round;      // before each run
  std::function<std::vector<std::string>(test::Scene&)> command;  // the program's arguments
};

std::vector<std::string> with_backup_folder(const test::Scene& scene, std::vector<std::string> rest) {
  std::vector<std::string> all = {"--backup-dir", path_to_lossy_utf8(scene.backup())};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// A world large enough that each run takes a while to kill inside.
void grow_world(test::Scene& scene) {
  for (int i = 0; i < 6; ++i) {
    test::write_file(scene.world() / "region" / ("r.2." + std::to_string(i) + ".mca"),
                     test::random_text(400'000, 100 + static_cast<std::uint32_t>(i)));
  }
  scene.remember_world();
}

std::vector<Operation> operations() {
  return {
      {"backup",
       [](test::Scene& scene) {
         grow_world(scene);
         scene.commit_backup();
       },
       [](test::Scene& scene, int round) {
         test::write_file(scene.world() / "level.dat", "round " + std::to_string(round));
         test::write_file(scene.world() / "region" / "r.2.0.mca", test::random_text(400'000, 1000 + round));
         scene.remember_world();
       },
       [](test::Scene& scene) {
         return with_backup_folder(scene, {"backup", "--dated", path_to_lossy_utf8(scene.world())});
       }},
      {"convert",
       [](test::Scene& scene) {
         grow_world(scene);
         scene.put_local_backup();
       },
       [](test::Scene& scene, int round) {
         if (fs::exists(scene.legacy_zip())) return;
         test::write_file(scene.world() / "level.dat", "round " + std::to_string(round));
         scene.remember_world();
         scene.put_legacy_zip();
       },
       [](test::Scene& scene) { return with_backup_folder(scene, {"convert"}); }},
      {"restore",
       [](test::Scene& scene) {
         grow_world(scene);
         scene.commit_backup();
       },
       [](test::Scene& scene, int round) {
         // The world as a later session left it, so that old and restored differ.
         test::write_file(scene.world() / "level.dat", "played in round " + std::to_string(round));
         scene.remember_world();
       },
       [](test::Scene& scene) {
         return with_backup_folder(
             scene, {"restore", path_to_lossy_utf8(scene.first_point()), path_to_lossy_utf8(scene.world())});
       }},
      {"prune",
       [](test::Scene& scene) {
         grow_world(scene);
         scene.commit_backup();
       },
       [](test::Scene& scene, int round) {
         // A restore point made and deleted: its objects are for the prune.
         test::write_file(scene.world() / "region" / "r.2.1.mca", test::random_text(400'000, 2000 + round));
         test::write_file(scene.world() / "region" / "r.2.2.mca", test::random_text(400'000, 3000 + round));
         const fs::path made = scene.commit_backup();
         scene.forget_newest_backup();
         ASSERT_FALSE(fs::exists(made));
         scene.remember_world();
       },
       [](test::Scene& scene) { return with_backup_folder(scene, {"prune"}); }},
  };
}

void PrintTo(const Operation& operation, std::ostream* out) {
  *out << operation.name;
}

// What must hold after a kill (or a run that ended on its own). Adds the
// folders the recovery put back or removed to `recovered`.
void check_whole(const Operation& operation, test::Scene& scene, std::size_t& recovered) {
  for (const auto& point : scene.committed_points()) {
    const auto verified = verify_snapshot(point);
    ASSERT_TRUE(verified) << path_to_lossy_utf8(point) << ": " << verified.error().message;
  }
  if (std::string(operation.name) == "convert") {
    EXPECT_TRUE(fs::exists(scene.legacy_zip()) || scene.conversion_verifies())
        << "neither the legacy ZIP nor its verified conversion is there";
  }
  if (std::string(operation.name) == "restore") {
    // What the next start of the monitor or the next restore does first.
    recovered += recover_interrupted_restores(scene.world().parent_path(), nullptr);
    const auto world = test::tree_contents(scene.world());
    ASSERT_TRUE(world == scene.world_before() || world == scene.first_point_content())
        << "the world is neither the old one nor the restored one";
    scene.remember_world();
    auto names = test::names_in(scene.world().parent_path());
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".lock"); });
    EXPECT_THAT(names, testing::ElementsAre("World"));
  } else {
    EXPECT_EQ(test::tree_contents(scene.world()), scene.world_before());
  }
}

class Kills : public testing::TestWithParam<Operation> {};

TEST_P(Kills, AtRandomMomentsLeaveEveryRestorePointAndTheWorldWhole) {
  const Operation& operation = GetParam();
  test::Scene scene;
  operation.prepare(scene);
  test::TempDir capture;
  std::size_t recovered = 0;

  // How long one uninterrupted run takes, to spread the kills over it.
  operation.before_round(scene, 0);
  const auto started = Clock::now();
  const test::CliResult first = test::run_cli(operation.command(scene));
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  check_whole(operation, scene, recovered);

  const std::uint32_t moments_seed = seed();
  SCOPED_TRACE("CAIRNKEEP_KILL_SEED=" + std::to_string(moments_seed));
  std::mt19937 random(moments_seed);
  // Later runs may be quicker than the first (less to convert, fewer new
  // objects): a run that ends before its kill narrows the spread.
  std::int64_t spread = duration.count() * 5 / 4;
  int killed = 0;
  const int total = rounds();
  for (int round = 1; round <= total; ++round) {
    operation.before_round(scene, round);
    if (testing::Test::HasFatalFailure()) return;
    const pid_t pid = test::start_cli(operation.command(scene), capture / "out", capture / "err");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, spread)(random)));
    const bool ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
    if (ended) {
      spread = std::max<std::int64_t>(spread * 7 / 10, 1000);
    } else {
      ::kill(pid, SIGKILL);
      (void)test::wait_exit_code(pid);
      ++killed;
    }
    check_whole(operation, scene, recovered);
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << operation.name << ": round " << round << " of " << total;
      return;
    }
  }

  // Undisturbed, the next runs finish and clean up after the killed ones.
  operation.before_round(scene, total + 1);
  const test::CliResult last = test::run_cli(operation.command(scene));
  EXPECT_EQ(last.exit_code, 0) << last.err;
  const test::CliResult backup =
      test::run_cli(with_backup_folder(scene, {"backup", "--dated", path_to_lossy_utf8(scene.world())}));
  EXPECT_EQ(backup.exit_code, 0) << backup.err;
  const test::CliResult prune = test::run_cli(with_backup_folder(scene, {"prune"}));
  EXPECT_EQ(prune.exit_code, 0) << prune.err;
  for (const auto& file : test::files_below(scene.backup())) {
    EXPECT_FALSE(path_to_lossy_utf8(file.filename()).ends_with(".partial")) << path_to_lossy_utf8(file);
  }
  check_whole(operation, scene, recovered);
  std::printf(
      "[ kills    ] %s: %d of %d runs killed part way (first run: %lld ms), all survived; "
      "%zu leftover folders recovered\n",
      operation.name, killed, total, static_cast<long long>(duration.count() / 1000), recovered);
}

INSTANTIATE_TEST_SUITE_P(Operations, Kills, testing::ValuesIn(operations()),
                         [](const testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ck

// Restores and extractions that would destroy what is not a world: the real
// program refuses each with exit status 1 and leaves every byte of the
// backup folder and of the destination as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

std::string text(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

std::string first_line(const std::string& out) {
  return out.substr(0, out.find('\n'));
}

// Every file below the folder with its content, and every folder (as a
// path ending in '/'), so that a removed empty folder shows too.
Tree everything_below(const fs::path& root) {
  Tree tree = test::tree_contents(root);
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory()) tree.emplace_back(text(it->path().lexically_relative(root)) + "/", "");
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// A player's home with the default backup folder in Documents, a game
// folder with one world backed up twice, and a server folder with its
// worlds, its jar and a backup folder of its own inside.
class Home : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnvironment environment;
  fs::path home = dir / "home";
  fs::path documents = home / "Documents";
  fs::path backups = documents / "Minecraft World Backups";
  fs::path world = home / ".minecraft/saves/World";
  fs::path game = home / ".minecraft";
  fs::path server = dir / "srv/minecraft";

  // What a refusal must leave as it was: the home and server folders.
  [[nodiscard]] Tree state() const {
    Tree tree = everything_below(home);
    for (auto& entry : everything_below(server)) tree.emplace_back("srv/" + entry.first, entry.second);
    return tree;
  }

  void SetUp() override {
    environment.set("HOME", home);
    environment.set("USERPROFILE", home);
    environment.set("APPDATA", dir / "appdata");
    // Small worlds: what matters here is which folders hold what.
    test::write_file(world / "level.dat", "level");
    test::write_file(world / "region/r.0.0.mca", test::random_text(40000, 1));
    test::write_file(documents / "taxes.txt", "keep me");
    ASSERT_EQ(test::run_cli({"backup", text(world), "--dated"}).exit_code, 0);
    test::write_file(world / "level.dat", "a later session");
    ASSERT_EQ(test::run_cli({"backup", text(world), "--dated"}).exit_code, 0);
    test::write_file(server / "server.properties", "level-name=world\n");
    test::write_file(server / "server.jar", "the server");
    for (const char* name : {"world", "world_nether", "world_the_end"}) {
      test::write_file(server / name / "level.dat", name);
    }
  }
};

TEST_F(Home, DangerousDestinationsAreRefusedAndNothingChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;  // the start of the one error line
  };
  const std::vector<Case> cases = {
      {"restore into Documents",
       {"restore", "World:latest", text(documents)},
       text(documents) + " holds the backup folder " + text(backups)},
      {"restore into the backup folder",
       {"restore", "World:latest", text(backups)},
       text(backups) + " is the backup folder"},
      {"restore into the home folder", {"restore", "World:2", text(home)}, text(home) + " holds the backup folder"},
      {"extract over the backup folder",
       {"extract", "World:latest", text(backups), "--overwrite"},
       text(backups) + " is the backup folder"},
      {"extract into the backup folder",
       {"extract", "World:latest", text(backups / "look")},
       text(backups / "look") + " lies inside the backup folder"},
      {"extract over Documents",
       {"extract", "World:latest", text(documents), "--overwrite"},
       text(documents) + " holds the backup folder"},
      {"restore into the game folder",
       {"restore", "World:latest", text(home / ".minecraft")},
       text(home / ".minecraft") + " is a game folder"},
      {"restore into the saves folder",
       {"restore", "World:latest", text(home / ".minecraft/saves")},
       text(home / ".minecraft/saves") + " is a folder of worlds"},
      {"restore into a server folder", {"restore", "World:1", text(server)}, text(server) + " is a server folder"},
  };
  const Tree before = state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::CliResult run = test::run_cli(c.arguments);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(state() == before) << "something changed";
  }
}

// The server holds its three worlds: a restore into its folder is refused
// for that too, and nothing of it is touched.
TEST_F(Home, AServerFolderWhoseWorldsTheServerHoldsIsRefused) {
  if (const std::string reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  std::vector<std::unique_ptr<test::LockHolder>> held;
  for (const char* name : {"world", "world_nether", "world_the_end"}) {
    held.push_back(test::LockHolder::start(server / name / "session.lock"));
    ASSERT_NE(held.back(), nullptr);
  }
  const Tree before = state();
  const test::CliResult run = test::run_cli({"restore", "World:1", text(server)});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with(text(server) + " holds a world that a running game or server has open")) << run.err;
  EXPECT_TRUE(state() == before);

  // extract --overwrite onto a world the game holds is a restore, refused too.
  const test::CliResult extract = test::run_cli({"extract", "World:1", text(server / "world"), "--overwrite"});
  EXPECT_EQ(extract.exit_code, 1);
  EXPECT_EQ(extract.err, "close this world in Minecraft before restoring a backup\n");
  EXPECT_TRUE(state() == before);
}

// Backups kept inside a world (as older versions allowed): restoring an
// older point into that world would delete them.
TEST_F(Home, AWorldThatHoldsTheBackupsIsNotReplaced) {
  const fs::path inside = world / "backups";
  fs::rename(backups, inside);
  const Tree before = state();
  const test::CliResult run = test::run_cli({"--backup-dir", text(inside), "restore", "World:2", text(world)});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(first_line(run.err),
            text(world) + " holds the backup folder " + text(inside) + "; name a world folder outside it");
  EXPECT_TRUE(state() == before);
}

// Where backups may live: never in a world, never a game or server folder
// or around one.
TEST_F(Home, ABackupFolderAmongTheGamesFoldersIsRefused) {
  struct Case {
    const char* name;
    fs::path backup_folder;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"inside the world", world / "backups",
       "the backup folder " + text(world / "backups") + " lies inside the world " + text(world)},
      {"the game folder", home / ".minecraft",
       "the backup folder " + text(home / ".minecraft") + " is the game folder"},
      {"the saves folder", home / ".minecraft/saves",
       "the backup folder " + text(home / ".minecraft/saves") + " is the saves folder of the game folder"},
      {"the server folder", server, "the backup folder " + text(server) + " is the server folder"},
      {"the home folder", home,
       "the backup folder " + text(home) + " holds the game folder " + text(home / ".minecraft")},
  };
  const Tree before = state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::CliResult backup = test::run_cli({"--backup-dir", text(c.backup_folder), "backup", text(world)});
    EXPECT_EQ(backup.exit_code, 1);
    EXPECT_TRUE(backup.err.starts_with(c.error)) << backup.err;
    // The monitor refuses at its start (else it would run on: stopped after 20 s).
    test::TempDir capture;
    const pid_t pid = test::start_cli({"--backup-dir", text(c.backup_folder), "monitor", "--game-dir", text(game)},
                                      capture / "out", capture / "err");
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      (void)test::wait_exit_code(pid);
      ADD_FAILURE() << "the monitor started";
    } else {
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    }
    EXPECT_NE(test::read_file(capture / "err").find(c.error), std::string::npos) << test::read_file(capture / "err");
    EXPECT_TRUE(state() == before);
  }
}

// An extraction killed half way leaves its staging folder; the next one
// into the same place removes it, as a restore's is.
TEST_F(Home, AKilledExtractionIsCleanedUpByTheNextOne) {
  test::write_file(world / "region/big.mca", test::random_text(8u << 20, 7));
  ASSERT_EQ(test::run_cli({"backup", text(world), "--dated"}).exit_code, 0);
  const fs::path look = dir / "look";
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) found.push_back(text(entry.path().filename()));
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> clean = names();
  test::TempDir capture;
  const pid_t pid = test::start_cli({"extract", "World:latest", text(look)}, capture / "out", capture / "err");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto staging = [&] {
    for (const auto& name : names()) {
      if (name.starts_with(".look.") && !name.ends_with(".lock")) return true;
    }
    return false;
  };
  while (!staging() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  (void)test::wait_exit_code(pid);
  ASSERT_TRUE(staging()) << "the extraction left nothing to clean up";

  const test::CliResult again = test::run_cli({"extract", "World:latest", text(look)});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  std::vector<std::string> expected = clean;
  expected.push_back("look");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(test::tree_contents(look), test::tree_contents(world));
}

}  // namespace
}  // namespace ck

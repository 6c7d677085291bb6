// cairnkeep-cli monitor end to end: the real program with its real 2-second
// poll watches a game folder while a lock holder plays the game; the world is
// backed up after the holder lets go, the restore point verifies, and a
// termination request ends the program with its stop line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/lock_holder.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/posix/java_child.hpp"
#include "tests/support/rcon_test_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;

// The settings folder (and with it the monitor log) of this test alone.
test::CliEnvironment in_settings(const test::TempDir& dir) {
  return {{"APPDATA", (dir / "appdata").native()}};
}

// Waits until `ready()` holds or the time is up.
template <class Ready>
bool wait_until(Clock::duration limit, Ready ready) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

std::vector<fs::path> restore_points(const fs::path& backups) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(backups, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".ckp") found.push_back(it->path());
  }
  return found;
}

// The message texts of the log lines "[seconds] message", in order.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    const std::size_t close = line.find("] ");
    out.push_back(line.front() == '[' && close != std::string::npos ? line.substr(close + 2) : "?" + line);
    start = end + 1;
  }
  return out;
}

std::string run_to_string(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  out += "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return out;
}

TEST(MonitorCommand, BacksUpAWorldAfterTheGameLetsItGoAndStopsOnRequest) {
  if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::TempDir dir;
  const fs::path game = dir / "game";
  const fs::path world = game / "saves" / "Small World";
  const fs::path backups = dir / "backups";
  test::copy_fixture("worlds/small", world);

  auto holder = test::LockHolder::start(world / "session.lock");
  ASSERT_TRUE(holder);
  test::CliProcess cli({"monitor", "--game-dir", game.native(), "--backup-dir", backups.native()}, dir / "out.txt",
                       dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(
      wait_until(std::chrono::seconds(10),
                 [&] { return test::read_file(dir / "out.txt").find("Detected active world: ") != std::string::npos; }))
      << test::read_file(dir / "out.txt") << test::read_file(dir / "err.txt");
  EXPECT_TRUE(restore_points(backups).empty());

  holder->release();
  const auto released = Clock::now();
  // Three free polls of 2 seconds, then the backup, which runs at background
  // priority and so takes as long as the rest of a busy machine makes it.
  ASSERT_TRUE(wait_until(std::chrono::seconds(60), [&] { return !restore_points(backups).empty(); }))
      << test::read_file(dir / "out.txt") << test::read_file(dir / "err.txt");
  RecordProperty(
      "release_to_restore_point_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - released).count()));
  const auto points = restore_points(backups);
  ASSERT_EQ(points.size(), 1u);
  ASSERT_TRUE(wait_until(std::chrono::seconds(30), [&] {
    return test::read_file(dir / "out.txt").find("Backup complete: ") != std::string::npos;
  }));

  cli.terminate();
  EXPECT_EQ(cli.wait(), 0) << test::read_file(dir / "err.txt");

  const std::string out = test::read_file(dir / "out.txt");
  EXPECT_EQ(messages(out), (std::vector<std::string>{
                               "Monitor started from the command line.",
                               "Watching game folder: " + game.native(),
                               "Backup destination: " + backups.native(),
                               "Detected active world: " + world.native(),
                               "World session ended: " + world.native(),
                               "Backup complete: " + world.native() + " -> " + points[0].native(),
                               // Stopped while waiting for the next poll: at once, before the
                               // maintenance pass that poll would have run.
                               "Monitor stopped from the command line.",
                           }));
  // The monitor log in the settings folder holds exactly what was echoed.
  EXPECT_EQ(test::read_file(dir / "appdata" / "Quillmoor" / "monitor.log"), out);

  EXPECT_EQ(run_to_string(std::string("'") + CAIRNKEEP_CLI_PATH + "' verify '" + points[0].native() + "' 2>&1"),
            "ok " + points[0].native() + "\nexit 0");
}

// What no earlier run backed up is backed up when the monitor starts: a
// world without a restore point and one played since its newest restore
// point (a session cut short by a stop or a crash), each with a line saying
// why; a world its restore point holds as it is stays as it is.
TEST(MonitorCommand, CatchesUpOnWorldsThatChangedSinceTheirNewestRestorePoint) {
  test::TempDir dir;
  const fs::path game = dir / "game";
  const fs::path backups = dir / "backups";
  const auto world = [&](const char* name) { return game / "saves" / name; };
  for (const char* name : {"Fresh", "Same", "Played"}) test::copy_fixture("worlds/small", world(name));
  for (const char* name : {"Same", "Played"}) {
    EXPECT_EQ(run_to_string(std::string("'") + CAIRNKEEP_CLI_PATH + "' -q --backup-dir '" + backups.native() +
                            "' backup '" + world(name).native() + "' >/dev/null 2>&1"),
              "exit 0");
  }
  test::write_file(world("Played") / "level.dat", "played after the backup");
  const std::string newest_of_played = [&] {
    for (const auto& point : restore_points(backups)) {
      if (point.parent_path().filename() == "Played") return point.filename().native();
    }
    return std::string();
  }();

  test::CliProcess cli({"monitor", "--game-dir", game.native(), "--backup-dir", backups.native()}, dir / "out.txt",
                       dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(wait_until(std::chrono::seconds(60),
                         [&] {
                           const auto lines = messages(test::read_file(dir / "out.txt"));
                           return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                                    return line.starts_with("Backup complete: ");
                                  }) == 2;
                         }))
      << test::read_file(dir / "out.txt") << test::read_file(dir / "err.txt");
  cli.terminate();
  EXPECT_EQ(cli.wait(), 0) << test::read_file(dir / "err.txt");

  std::vector<std::string> lines = messages(test::read_file(dir / "out.txt"));
  ASSERT_GE(lines.size(), 10u);
  lines.resize(10);
  std::vector<std::string> expected = {
      "Monitor started from the command line.",
      "Watching game folder: " + game.native(),
      "Backup destination: " + backups.native(),
      "Converted 0 legacy ZIP backup(s) to verified incremental storage.",
      "Shared verified backup chunks across 2 world folder(s).",
      "Catch-up backup of " + world("Fresh").native() + ": it has no restore point yet",
      "",
      "Catch-up backup of " + world("Played").native() + ": it changed since its newest restore point " +
          newest_of_played,
      "",
      "Monitor stopped from the command line.",
  };
  for (const std::size_t backup_line : {6u, 8u}) {
    EXPECT_EQ(lines[backup_line].rfind(
                  "Backup complete: " + (backup_line == 6 ? world("Fresh") : world("Played")).native() + " -> ", 0),
              0u)
        << lines[backup_line];
    expected[backup_line] = lines[backup_line];
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(restore_points(backups).size(), 4u);
}

// With an off-site target in the settings the command-line monitor syncs
// beside its loop, as the dashboard does: its catch-up backup goes off-site
// at once, and the log says so.
TEST(MonitorCommand, SendsEachNewRestorePointOffSite) {
  test::TempDir dir;
  const fs::path game = dir / "game";
  const fs::path backups = dir / "backups";
  const fs::path offsite = dir / "offsite";
  test::copy_fixture("worlds/small", game / "saves" / "World");
  fs::create_directories(offsite);
  test::write_file(dir / "appdata" / "Quillmoor" / "config.json",
                   "{\"offsite\": {\"target\": \"" + offsite.native() + "\"}}");

  test::CliProcess cli({"monitor", "--game-dir", game.native(), "--backup-dir", backups.native()}, dir / "out.txt",
                       dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(wait_until(std::chrono::seconds(60),
                         [&] {
                           const auto lines = messages(test::read_file(dir / "out.txt"));
                           return std::find(lines.begin(), lines.end(), "Off-site copy: Uploaded 1 backup file(s)") !=
                                  lines.end();
                         }))
      << test::read_file(dir / "out.txt") << test::read_file(dir / "err.txt");
  cli.terminate();
  EXPECT_EQ(cli.wait(), 0) << test::read_file(dir / "err.txt");
  ASSERT_EQ(restore_points(offsite).size(), 1u);
  EXPECT_EQ(restore_points(offsite).front().filename(), restore_points(backups).front().filename());
  EXPECT_EQ(run_to_string(std::string("'") + CAIRNKEEP_CLI_PATH + "' -q --backup-dir '" + offsite.native() +
                          "' verify --all >/dev/null 2>&1"),
            "exit 0");
}

// A dedicated server that runs all along: its stand-in holds the world's lock
// and keeps saving it; over the test RCON server the monitor makes a restore
// point every interval, each of them verifies, and every save-off is followed
// by save-all flush and save-on, also when the monitor is stopped.
TEST(MonitorCommand, BacksUpARunningServerOverRconEveryInterval) {
  if (const auto reason = test::JavaChild::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::TempDir dir;
  const fs::path server = dir / "server";
  const fs::path world = server / "world";
  const fs::path backups = dir / "backups";
  test::copy_fixture("worlds/small", world);

  test::JavaChild stand_in;
  ASSERT_TRUE(stand_in.start("ServerStandIn", {world.native()}));
  ASSERT_EQ(stand_in.read_line(), "locked");
  test::RconTestServer rcon("s3cret pass");
  rcon.set_responder([&](const std::string& command) {
    // The server's console steers its saving as the real one would.
    const std::string step = command == "save-off"         ? "pause"
                             : command == "save-all flush" ? "flush"
                             : command == "save-on"        ? "resume"
                                                           : "";
    if (!step.empty()) {
      stand_in.write_line(step);
      EXPECT_EQ(stand_in.read_line(), step + " done");
    }
    return test::RconTestServer::default_reply(command);
  });
  test::write_file(server / "server.properties",
                   fmt::format("#Minecraft server properties\nenable-rcon=true\nlevel-name=world\nrcon.port={}\n"
                               "rcon.password=s3cret pass\nmotd=A Minecraft Server\n",
                               rcon.port()));

  // 0.05 minutes: a backup every 3 seconds, seen at the 2-second polls.
  test::CliProcess cli(
      {"monitor", "--game-dir", server.native(), "--backup-dir", backups.native(), "--server-backup-minutes", "0.05"},
      dir / "out.txt", dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(wait_until(std::chrono::seconds(60), [&] { return restore_points(backups).size() >= 3; }))
      << test::read_file(dir / "out.txt") << test::read_file(dir / "err.txt");
  cli.terminate();
  EXPECT_EQ(cli.wait(), 0) << test::read_file(dir / "err.txt");
  stand_in.stop();

  const auto points = restore_points(backups);
  const auto lines = messages(test::read_file(dir / "out.txt"));
  const std::string backing_up =
      fmt::format("Backing up running server over RCON at 127.0.0.1:{}: {}", rcon.port(), server.native());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Detected active world: " + world.native()), 1);
  EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), backing_up)), points.size());
  for (const auto& line : lines) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  EXPECT_EQ(test::read_file(dir / "err.txt").find("ERROR"), std::string::npos) << test::read_file(dir / "err.txt");

  // Every restore point belongs to the server folder's game and verifies.
  for (const auto& point : points) {
    EXPECT_EQ(point.parent_path().filename(), "world");
    EXPECT_TRUE(point.parent_path().parent_path().filename().native().starts_with("server-")) << point;
    EXPECT_EQ(run_to_string(std::string("'") + CAIRNKEEP_CLI_PATH + "' verify '" + point.native() + "' 2>&1"),
              "ok " + point.native() + "\nexit 0");
  }

  // save-on first: a monitor killed before its save-on may have left the
  // server not saving.
  std::vector<std::string> expected = {"save-on"};
  for (std::size_t i = 0; i < points.size(); ++i) {
    expected.insert(expected.end(), {"save-off", "save-all flush", "save-on"});
  }
  EXPECT_EQ(rcon.commands(), expected);
  EXPECT_EQ(rcon.protocol_violations(), 0);
}

// A server whose console accepts connections and never answers: the
// termination request ends the monitor within a second, in the middle of its
// wait for the console, and the log says the backup was stopped.
TEST(MonitorCommand, ATerminationEndsAWaitForAConsoleThatNeverAnswers) {
  if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::TempDir dir;
  const fs::path server = dir / "server";
  const fs::path world = server / "world";
  test::write_file(world / "level.dat", "level");
  test::RconTestServer rcon("pw", test::RconTestServer::Behaviour::NeverAnswer);
  test::write_file(server / "server.properties",
                   fmt::format("enable-rcon=true\nrcon.port={}\nrcon.password=pw\n", rcon.port()));
  auto running = test::LockHolder::start(world / "session.lock");
  ASSERT_TRUE(running);

  test::CliProcess cli({"monitor", "--game-dir", server.native(), "--backup-dir", (dir / "backups").native(),
                        "--server-backup-minutes", "0.05"},
                       dir / "out.txt", dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(wait_until(std::chrono::seconds(30),
                         [&] {
                           return test::read_file(dir / "out.txt").find("Backing up running server over RCON") !=
                                  std::string::npos;
                         }))
      << test::read_file(dir / "out.txt") << test::read_file(dir / "err.txt");
  // Well inside the wait for the console's answer to the login.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = Clock::now();
  cli.terminate();
  EXPECT_EQ(cli.wait(), 0) << test::read_file(dir / "err.txt");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
  RecordProperty("termination_to_exit_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, std::chrono::milliseconds(1000));

  const auto lines = messages(test::read_file(dir / "out.txt"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Backup of the running server " + server.native() + " stopped before it was complete");
  EXPECT_EQ(lines.back(), "Monitor stopped from the command line.");
}

// Two monitors of one game folder would undo each other: the second one
// refuses to start, naming the first one's process, and leaves the first
// one's lock and its record alone.
TEST(MonitorCommand, ASecondMonitorOfTheSameGameFolderRefusesToStart) {
  test::TempDir dir;
  const fs::path game = dir / "game";
  test::write_file(game / "saves" / "World" / "level.dat", "level");
  test::CliProcess first({"monitor", "--game-dir", game.native(), "--backup-dir", (dir / "backups").native()},
                         dir / "out.txt", dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] {
    return test::read_file(dir / "out.txt").find("Backup destination: ") != std::string::npos;
  })) << test::read_file(dir / "err.txt");

  // Bounded: a second monitor that started would run until stopped.
  const std::string second = run_to_string("APPDATA='" + (dir / "appdata").native() + "' timeout 20 '" +
                                           CAIRNKEEP_CLI_PATH + "' monitor --game-dir '" + game.native() +
                                           "' --backup-dir '" + (dir / "other backups").native() + "' 2>&1");
  const std::string refusal = fmt::format(
      "ERROR: another monitor already watches {}: process {} (cairnkeep-cli "
      "monitor, started ",
      game.native(), first.pid());
  ASSERT_TRUE(second.ends_with(")\nexit 1")) << second;
  const auto lines = messages(second.substr(0, second.rfind("exit ")));
  ASSERT_EQ(lines.size(), 1u) << second;
  EXPECT_EQ(lines[0].rfind(refusal, 0), 0u) << second;

  first.terminate();
  EXPECT_EQ(first.wait(), 0);
  // Once the first has ended, the folder may be watched again.
  test::CliProcess again({"monitor", "--game-dir", game.native(), "--backup-dir", (dir / "backups").native()},
                         dir / "again.txt", dir / "again-err.txt", in_settings(dir));
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] {
    return test::read_file(dir / "again.txt").find("Backup destination: ") != std::string::npos;
  })) << test::read_file(dir / "again-err.txt");
  again.terminate();
  EXPECT_EQ(again.wait(), 0);
}

// The error line goes to stderr (as every error line of the log does, so
// that a service's journal tells them apart), stdout has none.
TEST(MonitorCommand, FailsWithItsLineWhenThereIsNoGameFolder) {
  test::TempDir dir;
  // Discovery in an empty home finds nothing.
  const std::string command = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u LOCALAPPDATA -u USERPROFILE HOME='" +
                              dir.path().native() + "' APPDATA='" + (dir / "appdata").native() + "' '" +
                              CAIRNKEEP_CLI_PATH + "' monitor --backup-dir '" + (dir / "backups").native() + "'";
  const std::string errors = run_to_string(command + " 2>&1 >/dev/null");
  EXPECT_EQ(messages(errors.substr(0, errors.find('\n') + 1)),
            std::vector<std::string>{"ERROR: no Minecraft game folders found."});
  EXPECT_EQ(errors.substr(errors.find('\n') + 1), "Name a game folder with --game-dir, or add it to \"game_dirs\" in " +
                                                      (dir / "appdata" / "Quillmoor" / "config.json").native() +
                                                      "\nexit 1");
  EXPECT_EQ(run_to_string(command + " 2>/dev/null").find("ERROR"), std::string::npos);

  // As a service's stderr, the journal's (JOURNAL_STREAM names its file),
  // the error line carries the error priority.
  const fs::path journal = dir / "journal";
  test::write_file(journal, "");
  struct stat status {};
  ASSERT_EQ(::stat(journal.c_str(), &status), 0);
  const std::string stream = fmt::format("JOURNAL_STREAM={}:{} ", static_cast<std::uintmax_t>(status.st_dev),
                                         static_cast<std::uintmax_t>(status.st_ino));
  EXPECT_EQ(run_to_string(stream + command + " 2>>'" + journal.native() + "' >/dev/null"), "exit 1");
  EXPECT_TRUE(test::read_file(journal).starts_with("<3>[")) << test::read_file(journal);
}

// A game folder named on the command line that holds no worlds is said so;
// one that does not exist is refused before the monitor starts.
TEST(MonitorCommand, ChecksTheGameFoldersItIsGiven) {
  test::TempDir dir;
  const fs::path server = dir / "server";  // no saves folder
  fs::create_directories(server);
  test::CliProcess cli({"monitor", "--game-dir", server.native(), "--backup-dir", (dir / "backups").native()},
                       dir / "out.txt", dir / "err.txt", in_settings(dir));
  ASSERT_TRUE(cli.started());
  ASSERT_TRUE(wait_until(std::chrono::seconds(10), [&] {
    return test::read_file(dir / "out.txt").find("Backup destination: ") != std::string::npos;
  })) << test::read_file(dir / "err.txt");
  cli.terminate();
  EXPECT_EQ(cli.wait(), 0);
  EXPECT_EQ(test::read_file(dir / "err.txt"),
            "warning: game folder " + server.native() +
                " has neither a saves folder nor server.properties, so it holds no worlds\n");

  const fs::path missing = dir / "mistyped";
  // Bounded: a monitor that accepted the folder would run until stopped.
  EXPECT_EQ(run_to_string("APPDATA='" + (dir / "appdata").native() + "' timeout 20 '" + CAIRNKEEP_CLI_PATH +
                          "' monitor --game-dir '" + missing.native() + "' --backup-dir '" +
                          (dir / "backups").native() + "' 2>&1"),
            "game folder " + missing.native() + " does not exist\nexit 1");
}

}  // namespace
}  // namespace ck

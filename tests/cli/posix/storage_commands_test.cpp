// backup, extract, verify and prune, run as the real program.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

using test::random_text;

// Output lines without the final newline.
std::string line_of(const std::string& out) {
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n') << out;
  // The first newline must also be the last character, so exactly one line is accepted: "a\nb\n"
  // has its first newline at index 1 but a size of 4, and 1 is not 3. Some callers use the
  // function for these checks alone and drop the result.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  return out.substr(0, out.size() - 1);
}

using test::files_below;

// Neither the world nor the backup folder is created here. Each test makes what it needs, which
// lets the tests of refused commands check that the backup folder is still absent afterwards.
class StorageCommands : public ::testing::Test {
 protected:
  test::TempDir dir;
  // The world sits two levels below "game" so that `list --game-dir` on that folder finds it
  // through its saves folder.
  fs::path world = dir.path() / "game" / "saves" / "World";
  fs::path backups = dir / "backups";

  // The option goes in front of the command name. The vector is taken by value, so a caller's
  // table of arguments stays as written and can be used again for messages. Tests that need
  // another backup folder call test::run_cli directly.
  test::CliResult cli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--backup-dir", backups.string()});
    return test::run_cli(arguments);
  }
};

TEST_F(StorageCommands, BackupAndExtractRoundTripByteForByte) {
  test::copy_fixture("worlds/small", world);
  // Empty files have no content to store, yet they have to come back, one of them in a folder that
  // holds nothing else.
  test::write_file(world / "empty.dat", "");
  test::write_file(world / "deeper" / "empty too.dat", "");
  test::write_file(world / "exact" / "min.dat", random_text(32768, 1));
  test::write_file(world / "exact" / "max.dat", random_text(524288, 2));
  test::write_file(world / "exact" / "two-max.dat", random_text(2 * 524288, 3));
  test::write_file(world / "a/b/c/d/e/f/g/h/i/j/k/l/deep.dat", random_text(5000, 4));
  test::write_file(world / path_from_utf8("données/ünïcödé 名前 ☃.dat"), random_text(70000, 5));

  const auto backup = cli({"backup", world.string()});
  ASSERT_EQ(backup.exit_code, 0) << backup.err;
  // The summary of a first backup: every file new, and added to the store.
  EXPECT_TRUE(backup.err.starts_with(std::to_string(test::files_below(world).size()) +
                                     " files: " + std::to_string(test::files_below(world).size()) +
                                     " new, 0 changed, 0 unchanged; read "))
      << backup.err;
  // The summary is a single line on stderr, while stdout carries only the path of the new restore
  // point, so a script can take stdout as it is.
  EXPECT_EQ(backup.err.find('\n'), backup.err.size() - 1) << backup.err;
  const fs::path restore_point = line_of(backup.out);
  EXPECT_EQ(restore_point.extension(), ".ckp");

  // The target folder does not exist yet; extract has to make it.
  const fs::path out = dir / "restored";
  const auto extract = cli({"extract", restore_point.string(), out.string()});
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  EXPECT_EQ(extract.out, "");
  EXPECT_EQ(test::tree_contents(out), test::tree_contents(world));

  const auto verify = cli({"verify", restore_point.string()});
  EXPECT_EQ(verify.exit_code, 0);
  EXPECT_EQ(verify.out, "ok " + restore_point.string() + "\n");
}

// A server folder's world: backed up (here at background priority) under the
// server folder's game, and listed with it.
TEST_F(StorageCommands, AServerWorldIsBackedUpAndListedWithItsServer) {
  const fs::path server = dir / "server";
  test::write_file(server / "server.properties", "level-name=survival\n");
  test::write_file(server / "survival" / "level.dat", "level");
  fs::create_directories(server / "plugins");
  const auto backup = cli({"backup", "--low-priority", (server / "survival").string()});
  ASSERT_EQ(backup.exit_code, 0) << backup.err;
  const fs::path restore_point = line_of(backup.out);
  EXPECT_EQ(restore_point.parent_path().parent_path().filename().string().substr(0, 7), "server-");

  const auto list = cli({"list", "--game-dir", server.string()});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  const std::string world_line = "survival\tserver\t" + (server / "survival").string() + "\n  #1\t";
  // The world's line has three tab-separated fields, name, game and path, and its restore points
  // follow as numbered, indented lines. The time between the two checked ends varies from run to
  // run and is left unchecked. The 5 B are the five letters of "level".
  EXPECT_TRUE(list.out.starts_with(world_line)) << list.out;
  EXPECT_TRUE(list.out.ends_with("\tbackup\t1 files, 5 B\t" + restore_point.string() + "\n")) << list.out;
}

TEST_F(StorageCommands, BackupStylesAndFailures) {
  test::write_file(world / "level.dat", "level");
  const fs::path latest = line_of(cli({"backup", world.string(), "--style", "overwrite"}).out);
  EXPECT_EQ(latest.filename(), "World latest.ckp");
  // --dated wins over --style overwrite for this one backup, so "World latest.ckp" is not
  // replaced.
  const fs::path dated = line_of(cli({"backup", world.string(), "--style", "overwrite", "--dated"}).out);
  EXPECT_TRUE(dated.filename().string().ends_with(" hrs.ckp")) << dated;
  const fs::path separate = line_of(cli({"backup", world.string()}).out);
  // The clock decides whether both backups get the same time in their names. If they do, the
  // second is told apart by " (2)"; if not, the names differ anyway. Either way the earlier dated
  // point must not be reused.
  EXPECT_TRUE(separate.filename().string().ends_with(" hrs (2).ckp") || separate != dated) << separate;

  // Exit code 2 marks a command line that is wrong in itself, such as a missing argument or an
  // unknown style; 1 marks a well-formed command that could not be carried out. Only the second
  // kind is held to one line on stderr.
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"backup", (dir / "game" / "saves" / "Missing").string()}, 1},
      {{"backup", world.string(), "--style", "sometimes"}, 2},
      {{"backup"}, 2},
      {{"extract", (dir / "nothing.ckp").string(), (dir / "out").string()}, 1},
      {{"extract", (dir / "old.zip").string(), (dir / "out").string()}, 1},
      {{"verify"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
    const auto run = cli(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, "");
    if (c.exit_code == 1) line_of(run.err);  // one line on stderr
  }
}

// A backup that cannot be trusted is refused with a message that says why,
// before anything is made in the backup folder.
TEST_F(StorageCommands, BackupRefusesWhatIsNoWorldBeforeMakingAnything) {
  test::write_file(dir / "a file", "x");
  fs::create_directories(world);
  fs::create_directories(dir / "random folder");
  struct Case {
    fs::path world;
    std::string message;
  };
  // The third case is the folder above a world: it contains one, but has no level.dat of its own,
  // and that file directly inside is what decides.
  const std::vector<Case> cases = {
      {dir / "game" / "saves" / "Missing",
       "world folder " + (dir / "game" / "saves" / "Missing").string() + " does not exist"},
      {dir / "a file", "world folder " + (dir / "a file").string() + " is not a folder"},
      {dir / "game" / "saves",
       (dir / "game" / "saves").string() + " is not a Minecraft world folder: it holds no level.dat"},
      {dir / "random folder",
       (dir / "random folder").string() + " is not a Minecraft world folder: it holds no level.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world.string());
    const auto run = cli({"backup", c.world.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message + "\n");
    // Checked after each case and not once at the end, so a failure is reported under the trace of
    // the case that created the folder.
    EXPECT_FALSE(fs::exists(backups));
  }
}

TEST_F(StorageCommands, BackupRefusesAWorldTheGameHoldsUnlessAllowed) {
  // The reason is empty when a lock holder can be used here; otherwise it is the text shown for
  // the skipped test.
  if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::write_file(world / "level.dat", "level");
  // The holder stays in scope to the end of the test, so the refused and the allowed backup both
  // meet the same held lock.
  auto holder = test::LockHolder::start(world / "session.lock");
  ASSERT_NE(holder, nullptr);

  const auto refused = cli({"backup", world.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "close this world in Minecraft before backing it up\n");
  EXPECT_FALSE(fs::exists(backups));

  // -q drops the summary but not the warning, which is why stderr can be compared whole.
  const auto allowed = cli({"-q", "backup", world.string(), "--allow-in-use"});
  EXPECT_EQ(allowed.exit_code, 0) << allowed.err;
  EXPECT_EQ(allowed.err,
            "warning: Minecraft holds " + world.string() + "; backing it up anyway, its files may be mid-write\n");
  EXPECT_TRUE(fs::is_regular_file(line_of(allowed.out)));
}

// A FIFO is never opened (a reader would wait for a writer forever, holding
// the backup folder's lock); the backup goes through and says what it left out.
TEST_F(StorageCommands, BackupSkipsAFifoAndSaysSo) {
  test::write_file(world / "level.dat", "level");
  const fs::path fifo = world / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto run = cli({"-q", "backup", world.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The notice appears in spite of -q, so a quiet scheduled backup still tells what it lacks.
  EXPECT_EQ(run.err, "Skipped " + fifo.string() + ": not a regular file or folder\n");
  // The manifest is read back to show that the FIFO is not recorded as an entry either. The size
  // is asserted before files[0] is touched.
  const SnapshotManifest manifest = read_manifest(line_of(run.out)).value();
  ASSERT_EQ(manifest.files.size(), 1u);
  EXPECT_EQ(manifest.files[0].path, "level.dat");
}

TEST_F(StorageCommands, VerifyReportsEachRestorePoint) {
  test::copy_fixture("worlds/small", world);
  const fs::path good = line_of(cli({"backup", world.string(), "--style", "overwrite"}).out);
  // New content gives the second restore point a level.dat that shares no object with the first
  // one's, so damage to it leaves the first intact. --dated keeps the second backup from replacing
  // the first.
  test::write_file(world / "level.dat", random_text(100000, 8));
  const fs::path damaged = line_of(cli({"backup", world.string(), "--dated"}).out);

  const SnapshotManifest manifest = read_manifest(damaged).value();
  std::string digest;
  for (const auto& file : manifest.files) {
    if (file.path == "level.dat") digest = file.chunks.at(0).sha256;
  }
  // The object still exists under its digest but is cut to 20 bytes, so verify has to look at the
  // content; finding the file is not enough.
  fs::resize_file(object_path(shared_store_path(backups), digest), 20);

  // One line each, in the order given, and a failure does not stop the rest.
  const auto named = cli({"verify", damaged.string(), good.string()});
  EXPECT_EQ(named.exit_code, 1);
  const std::string failed = "FAILED " + damaged.string() + ": ";
  EXPECT_TRUE(named.out.starts_with(failed)) << named.out;
  // The text after FAILED is left open, but the ok line must come last and start on a new line,
  // which pins the order of the two.
  EXPECT_TRUE(named.out.ends_with("\nok " + good.string() + "\n")) << named.out;

  // --all finds both, in path order (the dated name sorts first).
  const auto all = cli({"verify", "--all"});
  EXPECT_EQ(all.exit_code, 1);
  // The outputs can be compared directly because the restore points were named above in the same
  // order in which --all visits them.
  EXPECT_EQ(all.out, named.out);
}

TEST_F(StorageCommands, PruneCountsWhatItDeletes) {
  // Two files with different random content, each stored as one object, give the count of 2
  // expected below.
  test::write_file(world / "level.dat", random_text(100000, 1));
  test::write_file(world / "b.dat", random_text(100000, 2));
  const fs::path first = line_of(cli({"backup", world.string(), "--style", "overwrite"}).out);
  const auto none = cli({"prune"});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out, "Deleted 0 unreferenced object file(s), 0 B freed.\n");
  // Deleting the restore point's file is all it takes to leave its objects unreferenced; they stay
  // in the store until a prune.
  fs::remove(first);
  std::uintmax_t stored = 0;
  for (const auto& file : files_below(shared_store_path(backups))) stored += fs::file_size(file);
  // The bounds make sure the program prints the size in KiB with one decimal, as the expected text
  // does: 150000 bytes, for example, would be 146.5 KiB. The sum is taken from the files in the
  // store, so it is their size on disk that counts as freed, not the size of the world's files.
  ASSERT_GT(stored, 1024u);
  ASSERT_LT(stored, 1024u * 1024u);
  const std::string freed = fmt::format("{:.1f} KiB", static_cast<double>(stored) / 1024.0);

  const auto dry = cli({"prune", "--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.out, "Would delete 2 unreferenced object file(s); " + freed + " would be freed.\n");
  EXPECT_EQ(files_below(shared_store_path(backups)).size(), 2u) << "a dry run deletes nothing";

  // The dry run and the real one must agree on both numbers; only now is the store empty.
  const auto both = cli({"prune"});
  EXPECT_EQ(both.out, "Deleted 2 unreferenced object file(s), " + freed + " freed.\n");
  EXPECT_TRUE(files_below(shared_store_path(backups)).empty());
}

// A prune that stops before deleting (a restore point it cannot read) is a
// failure, not "Deleted 0".
TEST_F(StorageCommands, PruneThatCannotReadEveryRestorePointFails) {
  test::write_file(world / "level.dat", random_text(100000, 1));
  const fs::path first = line_of(cli({"backup", world.string(), "--style", "overwrite"}).out);
  const auto objects = files_below(shared_store_path(backups));
  // With its only readable restore point gone, nothing refers to the objects any more. A prune
  // that merely skipped broken.ckp would delete them all, and the unchanged list at the end would
  // no longer match.
  fs::remove(first);
  test::write_file(first.parent_path() / "broken.ckp", "{");

  const auto stopped = cli({"prune"});
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_EQ(stopped.out, "");
  EXPECT_NE(stopped.err.find("broken.ckp"), std::string::npos) << stopped.err;
  EXPECT_EQ(files_below(shared_store_path(backups)), objects);
}

// A restore point that cannot be opened (a link that leads nowhere) is a
// failure for every command that walks the backup folder, never skipped.
TEST_F(StorageCommands, AnUnreadableRestorePointFailsEverywhere) {
  test::write_file(world / "level.dat", "level");
  const fs::path good = line_of(cli({"backup", world.string(), "--style", "overwrite"}).out);
  const fs::path gone = good.parent_path() / "gone.ckp";
  // Creating a symbolic link does not need its target, so gone.ckp is listed in the folder but
  // cannot be opened.
  fs::create_symlink(dir / "vanished.ckp", gone);

  const auto verified = cli({"verify", "--all"});
  EXPECT_EQ(verified.exit_code, 1);
  // The order is by path, and capitals sort before small letters: "World latest.ckp" comes ahead
  // of "gone.ckp".
  EXPECT_EQ(verified.out, "ok " + good.string() + "\nFAILED " + gone.string() + ": No such file or directory\n");

  // stats still exits with 0: it counts what it could read and reports the rest on stderr,
  // pointing to the command that names them.
  const auto stats = cli({"stats"});
  EXPECT_EQ(stats.exit_code, 0);
  EXPECT_NE(stats.out.find("restore points: 1\n"), std::string::npos) << stats.out;
  EXPECT_EQ(stats.err,
            "1 restore point(s) could not be read and are not counted; `cairnkeep-cli verify --all` names them\n");

  // prune must stop here, because it cannot know which objects the unreadable point refers to.
  const auto pruned = cli({"prune"});
  EXPECT_EQ(pruned.exit_code, 1);
  EXPECT_NE(pruned.err.find(gone.string()), std::string::npos) << pruned.err;

  // In the list the point keeps a number of its own and shows the reason in place of its contents,
  // and the command itself succeeds.
  const auto listed = cli({"list", "--game-dir", (dir / "game").string()});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("  #2\tunknown time\tFAILED: No such file or directory\t" + gone.string() + "\n"),
            std::string::npos)
      << listed.out;
}

// A mistyped --backup-dir is not an empty backup folder: the commands that
// only read or prune refuse it, naming it, and create nothing.
TEST_F(StorageCommands, ReadingCommandsRefuseABackupFolderThatDoesNotExist) {
  // The game folder is valid, so the error from list can only come from the backup folder, which
  // is never created.
  fs::create_directories(dir / "game" / "saves");
  const std::vector<std::vector<std::string>> commands = {
      {"prune"}, {"stats"}, {"verify", "--all"}, {"list", "--game-dir", (dir / "game").string()}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    const auto result = cli(command);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "backup folder " + backups.string() +
                              " does not exist; name the right one with --backup-dir or backup_dir in config.json\n");
    EXPECT_FALSE(fs::exists(backups));
  }
}

TEST_F(StorageCommands, ListChecksTheGameFoldersItIsGiven) {
  // The backup folder has to exist, or list would refuse it before looking at the game folders.
  fs::create_directories(backups);
  const fs::path server = dir / "server";  // a folder without worlds
  fs::create_directories(server);
  const auto empty = cli({"list", "--game-dir", server.string()});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "warning: game folder " + server.string() +
                           " has neither a saves folder nor server.properties, so it holds no worlds\n");

  // A game folder that exists without worlds is only warned about; one that does not exist ends
  // the command with exit code 1.
  const auto missing = cli({"list", "--game-dir", (dir / "mistyped").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "game folder " + (dir / "mistyped").string() + " does not exist\n");
}

// A backup killed at any moment leaves only restore points that verify; the
// next prune removes every orphaned object and temporary file.
TEST_F(StorageCommands, InterruptedBackupsLeaveOnlySoundRestorePoints) {
  test::copy_fixture("worlds/small", world);
  // Six files of 4 MiB each give the backup 24 MiB to work through, so that the kills can land
  // while it is still writing. The seeds 20 to 25 stay clear of those used for level.dat below,
  // which start at 100.
  for (int i = 0; i < 6; ++i) {
    test::write_file(world / "region" / ("big." + std::to_string(i) + ".mca"), random_text(4 << 20, 20 + i));
  }
  int killed = 0;
  // The delays spread the kills from the start of the program to late in its work; the exact point
  // reached depends on the machine.
  for (const int delay_ms : {0, 2, 5, 10, 20, 35, 50, 80, 120, 200}) {
    // Each run changes the world so that it has new objects to write.
    test::write_file(world / "level.dat", random_text(300000, 100 + delay_ms));
    const pid_t pid = test::start_cli({"--backup-dir", backups.string(), "backup", world.string(), "--dated"},
                                      dir / "out", dir / "err");
    // The signal is sent before the exit code is collected. A child that has already ended keeps
    // its process id until it is waited for, so the signal cannot reach an unrelated process.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    // Only a run ended by the signal counts. One that finished before its delay was over returns
    // an ordinary exit code, and the check after the loop makes sure that not all of them did.
    if (test::wait_exit_code(pid) == -1) ++killed;
  }
  EXPECT_GT(killed, 0);

  const auto verified = cli({"verify", "--all"});
  EXPECT_EQ(verified.exit_code, 0) << verified.out;
  EXPECT_EQ(verified.out.find("FAILED"), std::string::npos) << verified.out;

  ASSERT_EQ(cli({"prune"}).exit_code, 0);
  // Gathers the digests named by every surviving manifest. verify has shown that what the
  // manifests need is there; this set serves the opposite question, whether the store holds
  // anything that no manifest needs.
  std::set<std::string> referenced;
  for (const auto& file : files_below(backups)) {
    if (file.extension() != ".ckp") continue;
    // Held in a local: a range-for over a member of the temporary would dangle.
    const SnapshotManifest manifest = read_manifest(file).value();
    for (const auto& entry : manifest.files) {
      for (const auto& chunk : entry.chunks) referenced.insert(chunk.sha256);
    }
  }
  // An object's file name without its extension is its digest, so the name alone tells whether a
  // manifest refers to it.
  for (const auto& object : files_below(shared_store_path(backups))) {
    EXPECT_TRUE(referenced.contains(object.stem().string())) << "orphan left: " << object;
  }

  // The next backup goes through, verifies, and clears the temporary
  // manifests that killed backups left beside it.
  const auto next = cli({"backup", world.string()});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(cli({"verify", line_of(next.out)}).exit_code, 0);
  for (const auto& file : files_below(backups)) EXPECT_NE(file.extension(), ".partial") << file;
}

// A scheduled `verify --all` must not pass on the wrong folder: one that
// holds no restore point and no object store is an error naming it.
TEST_F(StorageCommands, VerifyAllOnAFolderThatIsNoBackupFolderFails) {
  const fs::path home = dir / "home";
  test::write_file(home / ".bashrc", "alias ll='ls -l'");
  test::write_file(home / "Documents" / "notes.txt", "notes");
  // This folder has a layout much like a store's, with data in short numbered subfolders, and must
  // still be refused.
  const fs::path repository = dir / "restic";  // another program's backups
  test::write_file(repository / "config", "restic");
  test::write_file(repository / "data" / "00" / "0011", "pack");
  fs::create_directories(repository / "keys");
  const fs::path empty = dir / "empty";
  fs::create_directories(empty);
  for (const fs::path& folder : {home, repository, empty}) {
    SCOPED_TRACE(folder);
    // cli() would put the fixture's backup folder in front, so the program is run directly with
    // the folder under test.
    const auto verified = test::run_cli({"--backup-dir", folder.string(), "verify", "--all"});
    EXPECT_EQ(verified.exit_code, 1);
    EXPECT_EQ(verified.out, "");
    EXPECT_EQ(verified.err, folder.string() +
                                " holds no restore points and no object store: it is not a backup folder, or nothing "
                                "was backed up into it yet; name the backup folder with --backup-dir or backup_dir in "
                                "config.json\n");
  }

  test::copy_fixture("worlds/small", world);
  // The counterpart: after one real backup the same command succeeds, so the refusal above comes
  // from what the folders hold and not from --all itself.
  ASSERT_EQ(cli({"backup", world.string()}).exit_code, 0);
  const auto verified = cli({"verify", "--all"});
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_TRUE(verified.out.starts_with("ok ")) << verified.out;
}

}  // namespace
}  // namespace ck

/*
 * Runs backups end to end: a test writes a world below a temporary folder, calls create_snapshot,
 * and checks the result on disk or the error message. The manifest path that call returns leads to
 * the rest: its parent folder shows where a world's restore points go, and read_manifest gives the
 * files, whose chunk hashes lead to objects in the shared store. Each test that touches the disk
 * has its own TempDir, so no files pass between tests. Within a test, later calls on the same
 * backup folder build on what earlier ones left, so their order matters.
 */
#include "storage/snapshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/canonical_path.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/chunker.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

using test::random_text;

using test::bytes_of;

// <dir>/game/saves/<name>, the shape of a real world folder.
fs::path world_folder(const test::TempDir& dir, std::string_view name) {
  // The two levels above the name matter: the game folder is found from them, so tests using this
  // helper can work out the expected id from <dir>/game.
  return dir.path() / "game" / "saves" / path_from_utf8(name);
}

using test::files_below;

using CollectingLog = test::RecordingLog;

TEST(Snapshot, GameIdOfAnExactPathIsTheFolderNameAndAHashOfTheLowercasedPath) {
  struct Case {
    const char* game_folder;
    const char* id;
  };
  // "a" and "A" share one hash but keep their own letter case in front of it, so spellings of one
  // path differ only in the readable part. "/" has no folder name to show, and "minecraft" takes
  // its place.
  const std::vector<Case> cases = {
      {"a", "a-af63dc4c8601ec8c"},
      {"A", "A-af63dc4c8601ec8c"},
      {"/", "minecraft-af63a24c860189fe"},
      {"/srv/games/minecraft", "minecraft-4e794ec484053b0f"},
      {"/srv/Games/MINECRAFT", "MINECRAFT-4e794ec484053b0f"},
      {"/srv/games/ÜNÏ", "ÜNÏ-5f716fa58568361d"},
      {"/srv/ΟΔΥΣΣΕΑΣ/.minecraft", ".minecraft-b585db3ba8c62a14"},  // final sigma before the separator
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game_id_of_exact_path(path_from_utf8(c.game_folder)), c.id) << c.game_folder;
  }
}

// A server keeps its worlds beside server.properties: their game folder is
// the server folder, so their restore points sit under its game id.
TEST(Snapshot, AServerWorldBelongsToTheServerFolder) {
  test::TempDir dir;
  const fs::path server = dir / "server";
  test::write_file(server / "server.properties", "");
  test::write_file(server / "world" / "level.dat", "level");
  test::write_file(dir / "game" / "saves" / "Solo" / "level.dat", "level");
  // The expected side goes through resolved_path because locate_world reports the resolved folder,
  // which can be spelled differently from the temporary path when a link lies on the way.
  EXPECT_EQ(locate_world(server / "world").value().game_folder, resolved_path(server));
  EXPECT_EQ(locate_world(dir / "game" / "saves" / "Solo").value().game_folder, resolved_path(dir / "game"));

  const auto point = create_snapshot(server / "world", dir / "backups", false, false);
  ASSERT_TRUE(point) << point.error().message;
  // The manifest sits two levels below the backup folder: first the game id, then the world. Here
  // the id comes from the server folder itself, as there is no saves level between it and the
  // world.
  EXPECT_EQ(point->parent_path(), dir / "backups" / path_from_utf8(game_id(server)) / "world");
}

// A running server's world is backed up while the server holds its lock:
// the lock file is left out (on Windows it cannot even be read then).
// What the caller names is left out (the game's lock file of a world it
// holds, game/session_lock.hpp); everything else is backed up.
TEST(Snapshot, LeavesOutTheFilesItIsAskedTo) {
  test::TempDir dir;
  const fs::path world = dir / "server" / "world";
  test::write_file(dir / "server" / "server.properties", "");
  test::write_file(world / "level.dat", "level");
  test::write_file(world / "region" / "r.0.0.mca", "region");
  test::write_file(world / "session.lock", "\xE2\x98\x83");
  // Reads the file paths back from a manifest and sorts them, so the comparisons below check which
  // files were recorded and not their order.
  const auto names = [](const fs::path& point) {
    std::vector<std::string> found;
    const SnapshotManifest manifest = read_manifest(point).value();
    for (const auto& file : manifest.files) found.push_back(file.path);
    std::sort(found.begin(), found.end());
    return found;
  };
  SnapshotOptions options;
  // Names are relative to the world folder and use forward slashes, the same form the manifest
  // records. One is at the top and one in a subfolder, so a match on the bare file name would not
  // be enough.
  options.leave_out = {"session.lock", "region/r.0.0.mca"};
  const auto point = create_snapshot(world, dir / "backups", false, true, options);
  ASSERT_TRUE(point) << point.error().message;
  EXPECT_EQ(names(*point), (std::vector<std::string>{"level.dat"}));

  // The same world with default options: a lock file is left out only when the caller names it,
  // and the earlier call's list does not carry over.
  const auto whole = create_snapshot(world, dir / "backups", false, true);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(names(*whole), (std::vector<std::string>{"level.dat", "region/r.0.0.mca", "session.lock"}));
}

TEST(Snapshot, RestorePointNames) {
  struct Case {
    const char* world;
    const char* base;
  };
  // Each forbidden character becomes one underscore, so the four after "z" give four. Trailing
  // dots and spaces are dropped in any mix: "trail . ." becomes "trail", and "a:b." becomes "a_b".
  // When nothing remains, as with "...", the base is "World".
  const std::vector<Case> cases = {
      {"a:b.", "a_b"},        {"...", "World"},   {"x<y>z?*|\"", "x_y_z____"}, {"back\\slash", "back_slash"},
      {"trail . .", "trail"}, {"Wörld", "Wörld"},
  };
  test::TempDir dir;
  const fs::path backups = dir / "backups";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    const fs::path world = world_folder(dir, c.world);
    // A name this file system cannot hold as one folder name (Windows
    // refuses ':', drops trailing dots, splits at '\\') is no world's name here.
    std::error_code unusable;
    // The error_code overload turns a refused name into a skipped case instead of an exception
    // that would end the whole loop.
    fs::create_directories(world, unusable);
    // Success above is not enough, since a file system may create the folder under an altered
    // name. Only finding the exact name in the parent's listing shows that it was kept.
    bool held = false;
    for (const auto& entry : fs::directory_iterator(world.parent_path(), unusable)) {
      held = held || entry.path().filename() == world.filename();
    }
    const fs::path as_path = path_from_utf8(c.world);
    if (unusable || !held || std::distance(as_path.begin(), as_path.end()) != 1) continue;
    test::write_file(world / "level.dat", "level");
    const fs::path game = dir.path() / "game";
    const fs::path folder = backups / path_from_utf8(game_id(game)) / path_from_utf8(c.world);

    const auto latest = create_snapshot(world, backups, /*replace_previous=*/true, /*force_dated=*/false);
    ASSERT_TRUE(latest) << latest.error().message;
    EXPECT_EQ(*latest, folder / path_from_utf8(std::string(c.base) + " latest.ckp"));

    // force_dated wins over replace_previous: both are set, and the name is still a dated one.
    // "latest" needs the first flag without the second.
    const auto dated = create_snapshot(world, backups, /*replace_previous=*/true, /*force_dated=*/true);
    ASSERT_TRUE(dated) << dated.error().message;
    EXPECT_EQ(dated->parent_path(), folder);
    // The optional "(n)" allows for a second dated restore point in the same minute. The base goes
    // into the pattern unescaped, which works because no base in the table holds a character
    // special to regular expressions; a new case with one would need escaping.
    const std::regex pattern(std::string(c.base) + R"( \d\d-\d\d-\d{4} \d{4} hrs( \(\d+\))?\.ckp)");
    const std::string name = path_to_utf8(dated->filename()).value();
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;
  }
}

TEST(Snapshot, LatestIsReplacedAndDatedNamesAreNumbered) {
  test::TempDir dir;
  const fs::path world = world_folder(dir, "World");
  test::write_file(world / "level.dat", "one");
  const fs::path backups = dir / "backups";

  const auto first_latest = create_snapshot(world, backups, true, false).value();
  test::write_file(world / "level.dat", "two");
  // The same path comes back although the world changed in between, so a "latest" restore point
  // takes the place of the one before and no second file is numbered beside it.
  EXPECT_EQ(create_snapshot(world, backups, true, false).value(), first_latest);
  EXPECT_EQ(read_manifest(first_latest).value().files.at(0).length, 3U);

  // Three dated restore points in one minute; retried when the minute turns.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Names carry the time only to the minute, so the clock is read before and after the three
    // calls. The expected stem is certain only if both readings agree.
    const LocalTime before = local_time_now();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
      names.push_back(path_to_utf8(create_snapshot(world, backups, false, false).value().filename()).value());
    }
    const LocalTime after = local_time_now();
    if (before.minute != after.minute || before.hour != after.hour) continue;
    const std::string stem = fmt::format("World {:02}-{:02}-{:04} {:02}{:02} hrs", before.day, before.month,
                                         before.year, before.hour, before.minute);
    // The first name in a minute has no number and counting starts at (2). The "latest" manifest
    // already in the folder does not use up a number.
    EXPECT_EQ(names, (std::vector<std::string>{stem + ".ckp", stem + " (2).ckp", stem + " (3).ckp"}));
    break;
  }
  for (const auto& file : files_below(first_latest.parent_path())) {
    EXPECT_EQ(file.extension(), ".ckp") << file;  // no temporary manifest left behind
  }
}

TEST(Snapshot, TemporaryManifestsOfKilledBackupsAreCleared) {
  test::TempDir dir;
  const fs::path world = world_folder(dir, "World");
  test::write_file(world / "level.dat", "level");
  const fs::path backups = dir / "backups";
  const fs::path folder = backups / path_from_utf8(game_id(dir.path() / "game")) / "World";
  // The leftover has a dated name while the backup below writes "World latest.ckp", so clearing
  // must reach further than the temporary name of the manifest being written.
  test::write_file(folder / "World 01-01-2026 1200 hrs.ckp.partial", "{ half a manifest");
  test::write_file(folder / "notes.txt", "not ours to remove");
  const fs::path created = create_snapshot(world, backups, true, false).value();
  std::vector<fs::path> expected = {created, folder / "notes.txt"};
  // Vectors compare element by element, so the expected paths are put in the order files_below
  // returns them.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_below(folder), expected);
}

TEST(Snapshot, ManifestRecordsEveryFileWithItsChunks) {
  test::TempDir dir;
  const fs::path world = world_folder(dir, "World");
  // The sizes aim at the chunker's edges: nothing at all, exactly the minimum, exactly the
  // maximum, and 3 << 20 = 3145728 bytes. The paths add deep nesting, names outside ASCII and a
  // capital letter for the sort order.
  const std::vector<std::pair<std::string, std::string>> contents = {
      {"empty.dat", ""},
      {"session.lock", "\xE2\x98\x83"},
      {"region/r.0.0.mca", random_text(kMinChunkLength, 1)},
      {"region/r.0.1.mca", random_text(kMaxChunkLength, 2)},
      {"region/r.1.1.mca", random_text(3 << 20, 3)},
      {"data/a/b/c/d/e/f/g/deep.dat", random_text(1000, 4)},
      {"ünïcödé/名前.dat", random_text(40000, 5)},
      {"Zed.dat", "upper case sorts first"},
  };
  for (const auto& [path, content] : contents) test::write_file(world / path_from_utf8(path), content);

  const fs::path backups = dir / "backups";
  const fs::path manifest_path = create_snapshot(world, backups, true, false).value();
  const SnapshotManifest manifest = read_manifest(manifest_path).value();
  EXPECT_EQ(manifest.version, 3U);
  EXPECT_EQ(manifest.store_scope, "shared");

  auto expected = contents;
  // Pairs sort by path first, byte by byte, and the manifest must list its files in that order.
  // "Zed.dat" leads because 'Z' (0x5A) is below every lowercase letter, and the path starting with
  // "ü" comes last because its first byte is 0xC3.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(manifest.files.size(), expected.size());
  const fs::path store = shared_store_path(backups);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [path, content] = expected[i];
    const SnapshotFile& file = manifest.files[i];
    SCOPED_TRACE(path);
    EXPECT_EQ(file.path, path);
    EXPECT_EQ(file.length, content.size());
    EXPECT_EQ(file.sha256, sha256_hex(bytes_of(content)).value());
    std::vector<std::size_t> lengths;
    // Chunks record a length but no position, so the running offset supplies it: each chunk starts
    // where the one before it ended. A wrong length or order would shift every later piece and
    // break its hash.
    std::size_t offset = 0;
    for (const auto& chunk : file.chunks) {
      lengths.push_back(chunk.length);
      const auto piece = bytes_of(content).subspan(offset, chunk.length);
      EXPECT_EQ(chunk.sha256, sha256_hex(piece).value());
      EXPECT_TRUE(verify_object(object_path(store, chunk.sha256), chunk.sha256, chunk.length));
      offset += chunk.length;
    }
    // The recorded boundaries must equal those the chunker finds when given the whole content at
    // once.
    EXPECT_EQ(lengths, chunk_lengths(bytes_of(content)));
  }
  EXPECT_EQ(manifest.files.front().path, "Zed.dat");
  const auto empty = std::find_if(manifest.files.begin(), manifest.files.end(),
                                  [](const SnapshotFile& file) { return file.path == "empty.dat"; });
  // Stops the test here if the file is absent, as the next lines dereference the iterator.
  ASSERT_NE(empty, manifest.files.end());
  EXPECT_EQ(empty->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // An empty file has a digest but no chunks, so its manifest entry points to no object in the
  // store.
  EXPECT_TRUE(empty->chunks.empty());
}

TEST(Snapshot, ParallelRunWritesTheSameBytesAsASequentialOne) {
  test::TempDir dir;
  const fs::path world = world_folder(dir, "World");
  test::copy_fixture("worlds/small", world);
  test::write_file(world / "region" / "big.mca", random_text(5 << 20, 9));
  std::vector<std::string> manifests;
  for (const unsigned threads : {1U, 3U, 16U}) {
    SnapshotOptions options;
    options.worker_threads = threads;
    // Each thread count gets a backup folder of its own, so every run has to store all chunks
    // itself and none finds objects left by another.
    const auto path = create_snapshot(world, dir / fmt::format("backups-{}", threads), true, false, options);
    ASSERT_TRUE(path) << path.error().message;
    // Everything but the time each was made.
    std::string text = test::read_file(*path);
    const auto created = text.find("  \"created\": ");
    ASSERT_NE(created, std::string::npos);
    // Removes the whole line with its newline: if it starts at 40 and the newline is at 70, 70 + 1
    // - 40 = 31 characters go. The assertion before it matters because erase throws when the start
    // is npos.
    text.erase(created, text.find('\n', created) + 1 - created);
    manifests.push_back(std::move(text));
  }
  // The single-threaded manifest is the reference for the other two. Comparing inside EXPECT_TRUE
  // keeps the full manifest texts out of a failure message.
  EXPECT_TRUE(manifests[0] == manifests[1]);
  EXPECT_TRUE(manifests[0] == manifests[2]);
}

TEST(Snapshot, PathsThatDifferOnlyInCaseAreRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  const fs::path world = world_folder(dir, "World");
  test::write_file(world / "level.dat", "level");
  test::write_file(world / "region" / "r.0.0.mca", random_text(100000, 1));
  test::write_file(world / "Region" / "R.0.0.MCA", random_text(100000, 2));
  // Where case counts there are five entries: level.dat, two region folders and one file in each.
  // Where it does not, the second region file lands on the first and three remain, so there is no
  // clash to test.
  if (std::distance(fs::recursive_directory_iterator(world), fs::recursive_directory_iterator()) < 5) {
    GTEST_SKIP() << "this file system does not tell letter case apart";
  }
  const fs::path backups = dir / "backups";
  const auto created = create_snapshot(world, backups, false, false);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message,
            "world folder holds two files whose paths differ only in letter case: Region/R.0.0.MCA and "
            "region/r.0.0.mca");
  EXPECT_TRUE(files_below(shared_store_path(backups)).empty());
  for (const auto& file : files_below(backups)) {
    // The lock file is the one thing a refused backup may leave behind; a manifest or a stored
    // object here would mean that writing began before the paths were compared.
    EXPECT_EQ(file.filename(), kBackupLockName) << file;
  }
}

TEST(Snapshot, DamagedObjectIsReplacedAndLogged) {
  test::TempDir dir;
  const fs::path world = world_folder(dir, "World");
  test::write_file(world / "region" / "r.0.0.mca", random_text(200000, 3));
  const fs::path backups = dir / "backups";
  const fs::path first = create_snapshot(world, backups, false, true).value();
  const SnapshotChunk chunk = read_manifest(first).value().files.at(0).chunks.at(0);
  const fs::path object = object_path(shared_store_path(backups), chunk.sha256);
  // Cuts the stored object to ten bytes but leaves its name in place, so only a check of the
  // content can tell that it is damaged.
  fs::resize_file(object, 10);

  CollectingLog log;
  SnapshotOptions options;
  options.log = &log;
  // The world has not changed, so this backup needs the same chunk again and meets the damaged
  // object under the name it would use.
  const auto second = create_snapshot(world, backups, false, true, options);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_TRUE(verify_object(object, chunk.sha256, chunk.length));
  // Exactly one line: the replaced object is reported once, and chunks found intact are not
  // logged.
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_NE(log.lines()[0].find(path_to_lossy_utf8(object)), std::string::npos) << log.lines()[0];
}

TEST(Snapshot, WorldFolderErrors) {
  test::TempDir dir;
  struct Case {
    fs::path world;
    std::string message;
  };
  // "/World" lies directly below the root, without the two levels that the game/saves shape has
  // above a world. It therefore fails differently from the missing world further down, which has
  // the right shape.
  const std::vector<Case> cases = {
      {"/", "world folder has no name"},
      {"world/..", "world folder has no name"},
      {"/World", "could not resolve world folder"},
  };
  for (const auto& c : cases) {
    const auto created = create_snapshot(c.world, dir / "backups", false, false);
    ASSERT_FALSE(created) << c.world;
    EXPECT_EQ(created.error().message, c.message);
  }

  // A world that is missing, or a file, is refused before anything is made
  // in the backup folder.
  const fs::path missing_world = world_folder(dir, "Missing");
  const auto missing = create_snapshot(missing_world, dir / "backups", false, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "world folder " + path_to_lossy_utf8(missing_world) + " does not exist");
  const fs::path file_world = world_folder(dir, "file");
  test::write_file(file_world, "not a folder");
  const auto file = create_snapshot(file_world, dir / "backups", false, false);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, "world folder " + path_to_lossy_utf8(file_world) + " is not a folder");
  // All five refused calls above were given this same backup folder, so one check at the end
  // covers them all.
  EXPECT_FALSE(fs::exists(dir / "backups"));

  // A backup folder that cannot be made is the snapshot folder's failure.
  const fs::path world = world_folder(dir, "World");
  test::write_file(world / "level.dat", "level");
  // A plain file stands where a parent of the backup folder would have to be, so no folder can be
  // made below it. The world itself is valid, which leaves the backup folder as the only cause of
  // failure.
  test::write_file(dir / "not-a-folder", "");
  const auto unmade = create_snapshot(world, dir / "not-a-folder" / "backups", false, false);
  ASSERT_FALSE(unmade);
  EXPECT_TRUE(unmade.error().message.starts_with("create snapshot directory ")) << unmade.error().message;
}

}  // namespace
}  // namespace ck

#include "storage/consolidate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // relative path -> content

using RecordingLog = test::RecordingLog;

using test::bytes_of;

std::string digest_text(std::string_view bytes) {
  return *sha256_hex(bytes_of(bytes));
}

// A backup folder built by hand the way the older version-2 writer left it:
// each world snapshot folder with its own local store.
class Consolidate : public ::testing::Test {
 protected:
  fs::path backup() const { return dir.path() / "backups"; }
  fs::path world(std::string_view name) const { return backup() / "game-0123456789abcdef" / path_from_utf8(name); }
  fs::path shared() const { return shared_store_path(backup()); }

  // Writes the objects of `tree` (cut into 4-byte chunks, so that files and
  // manifests share chunks) into `store` and returns the manifest naming them.
  static SnapshotManifest back_up(const Tree& tree, const fs::path& store, std::uint64_t version,
                                  std::string_view scope) {
    SnapshotManifest manifest;
    manifest.version = version;
    manifest.store_scope = std::string(scope);
    for (const auto& [path, content] : tree) {
      SnapshotFile file{.path = path, .length = content.size(), .sha256 = digest_text(content), .chunks = {}};
      for (std::size_t at = 0; at < content.size(); at += 4) {
        const std::string piece = content.substr(at, 4);
        const std::string digest = digest_text(piece);
        EXPECT_TRUE(write_object(object_path(store, digest), digest, bytes_of(piece)));
        file.chunks.push_back({.length = piece.size(), .sha256 = digest});
      }
      manifest.files.push_back(std::move(file));
    }
    return manifest;
  }

  fs::path put_local_backup(std::string_view world_name, std::string_view file_name, const Tree& tree) {
    const fs::path folder = world(world_name);
    const fs::path path = folder / path_from_utf8(file_name);
    fs::create_directories(folder);
    EXPECT_TRUE(write_manifest(back_up(tree, folder / kStoreFolderName, 2, "local"), path));
    return path;
  }

  // Every object and file the manifest names verifies in the store it resolves to.
  static void expect_objects_verify(const fs::path& manifest_path) {
    const auto verified = verify_snapshot(manifest_path);
    EXPECT_TRUE(verified) << verified.error().message;
  }

  // The files the manifest extracts to.
  Tree extracted(const fs::path& manifest_path) const {
    const fs::path destination = dir.path() / "extracted";
    fs::remove_all(destination);
    const auto done = extract_snapshot(manifest_path, destination);
    EXPECT_TRUE(done) << done.error().message;
    const auto contents = test::tree_contents(destination);
    return Tree(contents.begin(), contents.end());
  }

  test::TempDir dir;
  RecordingLog log;
};

const Tree kWorldA{{"level.dat", "level data of A"}, {"region/r.0.0.mca", "regionregion"}, {"empty", ""}};
const Tree kWorldA2{{"level.dat", "level data of A, later"}, {"region/r.0.0.mca", "regionregion"}};
const Tree kWorldB{{"level.dat", "level data of B"}, {"Ünïcode/名前.dat", "non-ASCII names"}};

TEST_F(Consolidate, LocalBackupsMoveIntoTheSharedStoreAndReadTheSame) {
  const fs::path a1 = put_local_backup("A", "A 01-01-2020 1000 hrs.ckp", kWorldA);
  const fs::path a2 = put_local_backup("A", "A 02-01-2020 1000 hrs.ckp", kWorldA2);
  const fs::path b = put_local_backup("B", "B latest.ckp", kWorldB);
  // An up-to-date world already in the shared store.
  const fs::path c = world("C") / "C latest.ckp";
  fs::create_directories(c.parent_path());
  ASSERT_TRUE(write_manifest(back_up({{"level.dat", "level data of C"}}, shared(), 3, "shared"), c));
  // A damaged shared copy of one of A's chunks is replaced by a verified copy.
  const std::string damaged = digest_text("leve");
  test::write_file(object_path(shared(), damaged), "not an object");
  // An orphan in the shared store goes with the closing prune.
  const std::string orphan = digest_text("orphan");
  ASSERT_TRUE(write_object(object_path(shared(), orphan), orphan, bytes_of("orphan")));

  EXPECT_EQ(consolidate_stores(backup(), log), 3u);

  EXPECT_TRUE(log.has("Shared verified backup chunks across 3 world folder(s)."))
      << testing::PrintToString(log.lines());
  for (const auto& [path, tree] : {std::pair{a1, kWorldA}, std::pair{a2, kWorldA2}, std::pair{b, kWorldB}}) {
    SCOPED_TRACE(path_to_lossy_utf8(path));
    const auto manifest = read_manifest(path);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, 3u);
    EXPECT_EQ(manifest->store_scope, "shared");
    EXPECT_FALSE(fs::exists(temporary_manifest_path(path)));
    expect_objects_verify(path);
    EXPECT_EQ(extracted(path), tree);
  }
  EXPECT_TRUE(verify_object(object_path(shared(), damaged), damaged, 4));
  EXPECT_FALSE(fs::exists(object_path(shared(), orphan)));
  EXPECT_FALSE(fs::exists(world("A") / kStoreFolderName));
  EXPECT_FALSE(fs::exists(world("B") / kStoreFolderName));
  expect_objects_verify(c);

  // A second pass finds nothing to move and changes nothing.
  const std::string before = test::read_file(a1);
  RecordingLog again;
  EXPECT_EQ(consolidate_stores(backup(), again), 3u);
  EXPECT_EQ(again.lines(), std::vector<std::string>{"Shared verified backup chunks across 3 world folder(s)."});
  EXPECT_EQ(test::read_file(a1), before);
}

TEST_F(Consolidate, ARewrittenManifestKeepsItsTime) {
  // The catalogue orders restore points by this time: a backup of 2020 must
  // not become the newest by being moved into the shared store.
  const fs::path older = put_local_backup("A", "A 01-01-2020 1000 hrs.ckp", kWorldA);
  const fs::path newer = put_local_backup("A", "A 02-01-2020 1000 hrs.ckp", kWorldA2);
  // Whole seconds, which every file system keeps exactly.
  const fs::file_time_type now(
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now().time_since_epoch()));
  const auto older_time = now - std::chrono::hours(24 * 400);
  const auto newer_time = now - std::chrono::hours(24 * 399);
  fs::last_write_time(older, older_time);
  fs::last_write_time(newer, newer_time);

  EXPECT_EQ(consolidate_stores(backup(), log), 1u);

  for (const auto& [path, time] : {std::pair{older, older_time}, std::pair{newer, newer_time}}) {
    SCOPED_TRACE(path_to_lossy_utf8(path));
    ASSERT_EQ(read_manifest(path).value().store_scope, "shared");
    EXPECT_EQ(fs::last_write_time(path), time);
  }
}

TEST_F(Consolidate, ACorruptLocalObjectKeepsThatSnapshotAndItsStore) {
  const fs::path good = put_local_backup("A", "good.ckp", {{"level.dat", "good"}});
  const fs::path bad = put_local_backup("A", "bad.ckp", {{"level.dat", "bad!"}});
  // Damage the object of bad.ckp: a well-formed object with the wrong content.
  const std::string digest = digest_text("bad!");
  const fs::path local_object = object_path(world("A") / kStoreFolderName, digest);
  fs::remove(local_object);
  ASSERT_TRUE(write_object(object_path(dir / "elsewhere", digest_text("evil")), digest_text("evil"), bytes_of("evil")));
  fs::copy_file(object_path(dir / "elsewhere", digest_text("evil")), local_object);
  const std::string bad_manifest = test::read_file(bad);

  EXPECT_EQ(consolidate_stores(backup(), log), 1u);

  EXPECT_TRUE(
      log.has(fmt::format("ERROR: could not consolidate snapshot {}; local data kept", path_to_lossy_utf8(bad))))
      << testing::PrintToString(log.lines());
  EXPECT_TRUE(log.has("Shared verified backup chunks across 1 world folder(s)."));
  EXPECT_EQ(test::read_file(bad), bad_manifest);
  EXPECT_TRUE(fs::exists(local_object));  // the store stays: bad.ckp still uses it
  EXPECT_EQ(read_manifest(good)->store_scope, "shared");
  expect_objects_verify(good);
  EXPECT_FALSE(fs::exists(object_path(shared(), digest)));  // never copied
}

TEST_F(Consolidate, AManifestThatCannotBeRewrittenKeepsItsLocalData) {
  const fs::path path = put_local_backup("A", "A latest.ckp", {{"level.dat", "level data"}});
  const std::string before = test::read_file(path);
  // Something in the way of the temporary name.
  test::write_file(temporary_manifest_path(path) / "blocker", "x");

  EXPECT_EQ(consolidate_stores(backup(), log), 0u);

  EXPECT_TRUE(log.has(fmt::format("ERROR: could not update snapshot {}; local data kept", path_to_lossy_utf8(path))))
      << testing::PrintToString(log.lines());
  EXPECT_EQ(test::read_file(path), before);
  expect_objects_verify(path);
  EXPECT_TRUE(fs::exists(world("A") / kStoreFolderName));
}

TEST_F(Consolidate, AnUnreadableManifestBesideALocalStoreKeepsTheStore) {
  const fs::path path = put_local_backup("A", "A latest.ckp", {{"level.dat", "level data"}});
  test::write_file(world("A") / "damaged.ckp", "{ not a manifest");

  EXPECT_EQ(consolidate_stores(backup(), log), 1u);

  EXPECT_EQ(read_manifest(path)->store_scope, "shared");
  expect_objects_verify(path);
  EXPECT_TRUE(fs::exists(world("A") / kStoreFolderName));
}

}  // namespace
}  // namespace ck

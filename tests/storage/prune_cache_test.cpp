#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/file_stamp.hpp"
#include "storage/backup_lock.hpp"
#include "storage/prune.hpp"
#include "storage/prune_cache.hpp"
#include "tests/storage/backup_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;
using test::digest_of;
using test::manifest_naming;

// Long enough for the file system's clock (a few milliseconds a tick) to
// move on, so that a later change gets a later change time.
void let_the_clock_tick() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

class PruneCacheTest : public ::testing::Test {
 protected:
  fs::path backup() const { return dir.path() / "backups"; }
  fs::path store() const { return shared_store_path(backup()); }
  // Built name by name, as the backup-folder walk builds the paths it keys by.
  fs::path first() const { return backup() / "game-1" / "World" / "a.ckp"; }
  fs::path second() const { return backup() / "game-1" / "World" / "b.ckp"; }

  void SetUp() override {
    put_manifest(first(), manifest_naming(3, "shared", {digest_of('a'), digest_of('b')}));
    put_manifest(second(), manifest_naming(3, "shared", {digest_of('c')}));
  }

  void put_objects() {
    for (char c : {'a', 'b', 'c', 'd', 'e'}) test::write_file(object_path(store(), digest_of(c)), "object bytes");
  }

  void put_manifest(const fs::path& path, const SnapshotManifest& manifest) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_manifest(manifest, path));
  }

  // Rewrites a manifest in the same file, with the same size and
  // modification time: only its change time tells.
  void rewrite_in_place(const fs::path& path, const SnapshotManifest& manifest) {
    const auto size = fs::file_size(path);
    const auto modified = fs::last_write_time(path);
    const fs::path scratch = dir.path() / "scratch.ckp";
    ASSERT_TRUE(write_manifest(manifest, scratch));
    const std::string bytes = test::read_file(scratch);
    ASSERT_EQ(bytes.size(), size);
    std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    fs::last_write_time(path, modified);
    ASSERT_EQ(fs::file_size(path), size);
    ASSERT_EQ(fs::last_write_time(path), modified);
  }

  Result<std::size_t> prune(bool use_cache) {
    auto lock = BackupLock::acquire(backup());
    EXPECT_TRUE(lock);
    PruneOptions options;
    options.use_cache = use_cache;
    options.cache_settle = std::chrono::nanoseconds(0);
    return try_prune_shared_store_locked(backup(), *lock, options);
  }

  // A prune that writes the cache, after which every manifest's entry is
  // trusted as long as nothing changes; then the store gets its objects.
  void prime() {
    let_the_clock_tick();
    ASSERT_TRUE(prune(true));
    let_the_clock_tick();
    put_objects();
  }

  std::vector<fs::path> store_files() const { return test::files_below(store()); }

  test::TempDir dir;
};

TEST_F(PruneCacheTest, UnchangedManifestsAreTrustedAndAnyChangeOfTheirFileIsNot) {
  prime();
  const PruneCache cache = PruneCache::load(backup(), std::chrono::nanoseconds(0));
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_NE(cache.trusted(prune_cache_key(first()), *file_stamp(first())), nullptr);
  EXPECT_NE(cache.trusted(prune_cache_key(second()), *file_stamp(second())), nullptr);

  // Same content, size and modification time: only the change time moved.
  rewrite_in_place(second(), manifest_naming(3, "shared", {digest_of('c')}));
  EXPECT_EQ(cache.trusted(prune_cache_key(second()), *file_stamp(second())), nullptr);
  // The same file reached by another path is another key.
  const fs::path roundabout = backup() / "game-1" / "World" / ".." / "World" / "a.ckp";
  EXPECT_EQ(cache.trusted(prune_cache_key(roundabout), *file_stamp(first())), nullptr);

  // A manifest changed within `settle` of the cache's writing is not trusted:
  // its clock may not have ticked between the two.
  const PruneCache young = PruneCache::load(backup(), std::chrono::hours(1));
  EXPECT_EQ(young.trusted(prune_cache_key(first()), *file_stamp(first())), nullptr);
}

// Whatever state the cache is in, a prune deletes exactly what a prune
// without it deletes. In every case the second manifest has been rewritten
// in place (same size and modification time) to need d instead of c.
TEST_F(PruneCacheTest, ACacheInAnyStateGivesTheResultOfNoCache) {
  const fs::path cache = prune_cache_path(backup());
  const struct {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"stale: left as the last prune wrote it", [] {}},
      {"missing", [&] { fs::remove(cache); }},
      {"damaged: one byte changed",
       [&] {
         std::string bytes = test::read_file(cache);
         bytes[bytes.size() / 2] ^= 0x01;
         test::write_file(cache, bytes);
       }},
      {"half-written by a killed run",
       [&] {
         const std::string bytes = test::read_file(cache);
         test::write_file(fs::path(cache) += ".partial", bytes.substr(0, bytes.size() / 3));
         test::write_file(cache, bytes.substr(0, bytes.size() / 2));
       }},
      {"empty", [&] { test::write_file(cache, ""); }},
      {"not a cache at all", [&] { test::write_file(cache, std::string(200, 'x')); }},
  };
  for (const auto& spoiled : cases) {
    SCOPED_TRACE(spoiled.name);
    fs::remove_all(backup());
    SetUp();
    prime();
    rewrite_in_place(second(), manifest_naming(3, "shared", {digest_of('d')}));
    spoiled.spoil();
    let_the_clock_tick();  // so that the cache this prune writes may vouch for the rewritten manifest

    const auto deleted = prune(true);
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_EQ(*deleted, 2u);  // c and e
    const std::vector<fs::path> with_cache = store_files();
    EXPECT_EQ(with_cache,
              (std::vector<fs::path>{object_path(store(), digest_of('a')), object_path(store(), digest_of('b')),
                                     object_path(store(), digest_of('d'))}));
    // A prune without the cache finds nothing more to delete, and the cache
    // the prune wrote is trusted for both manifests again.
    EXPECT_EQ(prune(false).value_or(99), 0u);
    EXPECT_EQ(store_files(), with_cache);
    let_the_clock_tick();
    const PruneCache rewritten = PruneCache::load(backup(), std::chrono::nanoseconds(0));
    EXPECT_NE(rewritten.trusted(prune_cache_key(second()), *file_stamp(second())), nullptr);
  }
}

TEST_F(PruneCacheTest, AManifestThatBecameUnreadableStillStopsThePrune) {
  prime();
  test::write_file(first(), "{ not a manifest any more");
  const auto deleted = prune(true);
  ASSERT_FALSE(deleted);
  EXPECT_NE(deleted.error().message.find("a.ckp"), std::string::npos) << deleted.error().message;
  EXPECT_EQ(store_files().size(), 5u);
}

TEST_F(PruneCacheTest, RemovedAndAddedManifestsAreSeen) {
  prime();
  fs::remove(first());
  put_manifest(backup() / "game-2/Other/new.ckp", manifest_naming(3, "shared", {digest_of('e')}));
  const auto deleted = prune(true);
  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ(store_files(),
            (std::vector<fs::path>{object_path(store(), digest_of('c')), object_path(store(), digest_of('e'))}));
  let_the_clock_tick();
  EXPECT_EQ(PruneCache::load(backup(), std::chrono::nanoseconds(0)).size(), 2u);
}

}  // namespace
}  // namespace ck

/*
 * Prunes a shared object store and checks which files survive. Each test writes manifests and
 * objects below one backup folder, runs the prune under the backup lock, and compares what is left
 * in the store. The manifests decide the result: an object stays if a manifest that uses the
 * shared store names it, and one unreadable manifest stops the prune before it deletes anything.
 */
#include "storage/prune.hpp"

#include <gtest/gtest.h>

#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "tests/storage/backup_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;
using test::digest_of;
using test::manifest_naming;

class Prune : public ::testing::Test {
 protected:
  fs::path backup() const { return dir.path() / "backups"; }
  fs::path store() const { return shared_store_path(backup()); }
  // One character stands for a whole digest: object('a') lies in the store's "aa" folder.
  fs::path object(char c) const { return object_path(store(), digest_of(c)); }

  void put_object(const fs::path& path) { test::write_file(path, "object bytes"); }

  void put_manifest(const fs::path& relative, const SnapshotManifest& manifest) {
    fs::create_directories((backup() / relative).parent_path());
    ASSERT_TRUE(write_manifest(manifest, backup() / relative));
  }

  // Lists paths relative to the store, so expectations can be written as "aa/<digest>.zip"
  // wherever the temporary folder is.
  std::vector<std::string> store_files() const {
    std::vector<std::string> names;
    for (const auto& [path, content] : test::tree_contents(store())) names.push_back(path);
    return names;
  }

  // The prune takes the held lock as an argument. The lock is local to this call, so a test can
  // prune several times in a row.
  Result<std::size_t> prune() {
    auto lock = BackupLock::acquire(backup());
    EXPECT_TRUE(lock);
    return try_prune_shared_store_locked(backup(), *lock);
  }

  test::TempDir dir;
};

TEST_F(Prune, KeepsReferencedObjectsAndDeletesTheRest) {
  // A shared manifest names a (in uppercase) and b; a local one names c, which
  // lives in its own store and is no reason to keep a shared copy.
  put_manifest("game-1/World/World latest.ckp", manifest_naming(3, "shared", {std::string(64, 'A'), digest_of('b')}));
  put_manifest("game-1/Old/Old.ckp", manifest_naming(2, "local", {digest_of('c')}));
  const fs::path local_object = object_path(backup() / "game-1/Old" / kStoreFolderName, digest_of('c'));
  put_object(local_object);
  for (char c : {'a', 'b', 'c', 'd'}) put_object(object(c));
  put_object(temporary_object_path(object('a')));  // a leftover of an interrupted write
  // A file that is no object at all; the prune removes it too, as no manifest names it.
  put_object(store() / "notes.txt");
  // A temporary manifest is not a restore point, whatever it holds.
  test::write_file(backup() / "game-1/World/World latest.ckp.partial", "{ half written");
  fs::create_directories(store() / "empty");

  const auto deleted = prune();
  ASSERT_TRUE(deleted) << deleted.error().message;
  // The four are the shared copies of c and d, the leftover temporary of a, and notes.txt.
  EXPECT_EQ(*deleted, 4u);
  const std::string a = digest_of('a'), b = digest_of('b');
  EXPECT_EQ(store_files(), (std::vector<std::string>{"aa/" + a + ".zip", "bb/" + b + ".zip"}));
  // Same digest as the deleted shared copy of c, but this one is in the local manifest's own
  // store, which the prune leaves alone.
  EXPECT_TRUE(fs::exists(local_object));
  EXPECT_TRUE(fs::exists(backup_lock_path(backup())));
  // The prune deletes files, so a folder that was already empty stays.
  EXPECT_TRUE(fs::is_directory(store() / "empty"));
}

TEST_F(Prune, DeletesNothingWhenAnyManifestIsUnreadable) {
  put_manifest("game-1/World/a.ckp", manifest_naming(3, "shared", {digest_of('a')}));
  put_object(object('a'));
  put_object(object('d'));
  // Each content fails at a different point: it does not parse, it names a path that climbs out of
  // the world folder, or it pairs version 3 with the local scope, which the other tests use with
  // version 2.
  const struct {
    const char* name;
    std::string content;
  } broken[] = {
      {"not JSON", "{"},
      {"unsafe path", R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared",
                          "files": [{"path": "../x", "length": 0, "sha256": ")" +
                          digest_of('a') + R"(", "chunks": []}]})"},
      {"unsupported", R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "local", "files": []})"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    const fs::path bad = backup() / "game-2" / "Other" / "bad.ckp";  // native separators, as the walk reports it
    test::write_file(bad, c.content);
    // The good manifest a.ckp is still there, so only bad.ckp can cause the failure, and the
    // message must start with its path.
    const auto result = prune();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with(path_to_lossy_utf8(bad) + ": ")) << result.error().message;
    // Even d stays, which no readable manifest names: the unreadable one might have needed it.
    EXPECT_EQ(store_files().size(), 2u);
  }
  // A folder where a manifest should be is no manifest.
  fs::remove(backup() / "game-2/Other/bad.ckp");
  fs::create_directories(backup() / "game-2/Other/folder.ckp");
  ASSERT_TRUE(prune());
  // With the bad manifest gone the prune runs again: d is deleted and a is kept.
  EXPECT_EQ(store_files().size(), 1u);
}

TEST_F(Prune, WithoutSharedManifestsEverythingGoes) {
  put_manifest("game-1/Old/Old.ckp", manifest_naming(2, "local", {digest_of('a')}));
  put_object(object('a'));
  put_object(object('b'));
  const auto deleted = prune();
  ASSERT_TRUE(deleted);
  // Object a goes as well, although the local manifest names its digest, because that manifest
  // looks in the store beside itself.
  EXPECT_EQ(*deleted, 2u);
  EXPECT_TRUE(store_files().empty());
}

TEST_F(Prune, LocalManifestWhoseStoreIsTheSharedFolderKeepsItsObjects) {
  // Directly in the backup folder, a local manifest's own store is the shared folder.
  put_manifest("Stray.ckp", manifest_naming(2, "local", {digest_of('a')}));
  put_object(object('a'));
  put_object(object('b'));
  ASSERT_TRUE(prune());
  // Only b is deleted. The manifest is of the same kind as in the test before; its place directly
  // in the backup folder is what keeps a.
  EXPECT_EQ(store_files(), std::vector<std::string>{"aa/" + digest_of('a') + ".zip"});
}

}  // namespace
}  // namespace ck

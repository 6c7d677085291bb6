/*
 * Checks how store, object, lock and temporary paths are derived, purely by comparing path values,
 * without creating any files.
 */
#include <gtest/gtest.h>

#include "storage/store_layout.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

TEST(StoreLayout, StoreForManifest) {
  // The shared store sits three levels above the manifest file: "/b/game-1/World/x.ckp" goes
  // through World and game-1 to "/b". The local store sits beside the manifest. An unknown scope
  // counts as shared, and a path with too few levels gives no store instead of a guess.
  const struct {
    const char* manifest;
    const char* scope;
    std::optional<fs::path> store;
  } cases[] = {
      {"/b/game-1/World/World latest.ckp", "shared", fs::path("/b/.cairnkeep-store")},
      {"/b/game-1/World/World latest.ckp", "local", fs::path("/b/game-1/World/.cairnkeep-store")},
      {"/b/game-1/World/World latest.ckp", "anything else", fs::path("/b/.cairnkeep-store")},
      {"/game-1/World/a.ckp", "shared", fs::path("/.cairnkeep-store")},
      {"/World/a.ckp", "shared", std::nullopt},                        // the root has no parent
      {"game-1/World/a.ckp", "shared", fs::path(".cairnkeep-store")},  // the current folder
      {"World/a.ckp", "shared", std::nullopt},
      {"a.ckp", "local", fs::path(".cairnkeep-store")},
      {"", "local", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.manifest) + " " + c.scope);
    EXPECT_EQ(store_for_manifest(c.manifest, c.scope), c.store);
  }
}

TEST(StoreLayout, ObjectAndTemporaryNames) {
  // Gives 64 characters, the length of a SHA-256 in hex. The first two, "ab", name the subfolder
  // that holds the object.
  const std::string digest = "ab" + std::string(62, 'c');
  const fs::path object = object_path("/b/.cairnkeep-store", digest);
  EXPECT_EQ(object, fs::path("/b/.cairnkeep-store/ab") / (digest + ".zip"));
  EXPECT_EQ(temporary_object_path(object), fs::path("/b/.cairnkeep-store/ab") / (digest + ".zip.partial"));
  // The suffix is appended to the whole name. Replacing the extension would lose ".ckp", and the
  // extra dot in the world's name must not matter either.
  EXPECT_EQ(temporary_manifest_path("/b/g/W/My.World 30-12-2026 0518 hrs.ckp"),
            fs::path("/b/g/W/My.World 30-12-2026 0518 hrs.ckp.partial"));
  EXPECT_EQ(backup_lock_path("/b"), fs::path("/b/.cairnkeep.lock"));
  EXPECT_EQ(shared_store_path("/b"), fs::path("/b/.cairnkeep-store"));

  EXPECT_TRUE(is_manifest_path("/b/g/W/x.ckp"));
  // An unfinished manifest must not pass for a restore point, and the extension is matched
  // case-sensitively.
  EXPECT_FALSE(is_manifest_path("/b/g/W/x.ckp.partial"));
  EXPECT_FALSE(is_manifest_path("/b/g/W/x.CKP"));
  EXPECT_FALSE(is_manifest_path("/b/g/W/x.zip"));
}

}  // namespace
}  // namespace ck

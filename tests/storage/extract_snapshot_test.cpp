#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/hex.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/safe_path.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_object.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

using test::random_text;

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A backed-up world: a big file of several chunks, an empty file and a
// small one, and the path of its restore point.
struct BackedUpWorld {
  test::TempDir dir;
  fs::path world = dir.path() / "game" / "saves" / "World";
  fs::path backups = dir / "backups";
  fs::path manifest_path;

  BackedUpWorld() {
    test::write_file(world / "region" / "r.0.0.mca", random_text(2 << 20, 1));
    test::write_file(world / "empty.dat", "");
    test::write_file(world / "level.dat", "level");
    manifest_path = create_snapshot(world, backups, true, false).value();
  }

  SnapshotManifest manifest() const { return read_manifest(manifest_path).value(); }
  void rewrite(const SnapshotManifest& manifest) const {
    test::write_file(manifest_path, serialize_manifest(manifest).value());
  }
  const SnapshotFile& region(const SnapshotManifest& manifest) const {
    for (const auto& file : manifest.files) {
      if (file.path == "region/r.0.0.mca") return file;
    }
    throw std::logic_error("no region file");
  }
};

TEST(ExtractSnapshot, RebuildsEveryFileByteForByte) {
  BackedUpWorld backup;
  const fs::path out = backup.dir / "out";
  ASSERT_TRUE(extract_snapshot(backup.manifest_path, out));
  EXPECT_EQ(test::tree_contents(out), test::tree_contents(backup.world));
  EXPECT_TRUE(fs::is_regular_file(out / "empty.dat"));
  EXPECT_TRUE(verify_snapshot(backup.manifest_path));
}

// The format holds every plain name; a system that cannot create one (Windows:
// a colon, a trailing dot or space, a device name) refuses the extraction,
// naming the file, before anything is written; one that can rebuilds it.
TEST(ExtractSnapshot, NamesThisSystemCannotCreateAreRefusedBeforeAnythingIsWritten) {
  for (const std::string name : {"...", " ", "region/x:y.dat", "a./b", "aux", "COM1.txt", "x<y"}) {
    SCOPED_TRACE(name);
    BackedUpWorld backup;
    SnapshotManifest manifest = backup.manifest();
    for (auto& file : manifest.files) {
      if (file.path == "level.dat") file.path = name;
    }
    std::sort(manifest.files.begin(), manifest.files.end(),
              [](const SnapshotFile& a, const SnapshotFile& b) { return a.path < b.path; });
    backup.rewrite(manifest);
    ASSERT_TRUE(verify_snapshot(backup.manifest_path));  // the data is sound wherever it is read

    bool creatable = true;
    const auto components = safe_path_components(name);
    ASSERT_TRUE(components);
    for (const auto component : *components) {
      creatable = creatable && system_can_create_name(component);
    }
    const fs::path out = backup.dir / "out";
    const auto extracted = extract_snapshot(backup.manifest_path, out);
    if (creatable) {
      ASSERT_TRUE(extracted) << extracted.error().message;
      EXPECT_EQ(test::read_file(out / path_from_utf8(name)), "level");
    } else {
      ASSERT_FALSE(extracted);
      EXPECT_EQ(extracted.error().message,
                "cannot restore " + name + ": this system cannot create a file or folder of that name");
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// Files are rebuilt under temporary names beside their targets; world files
// that carry such names themselves are rebuilt all the same.
TEST(ExtractSnapshot, FilesNamedLikeTemporariesRebuildIntact) {
  test::TempDir dir;
  const fs::path world = dir.path() / "game" / "saves" / "World";
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::string name = "region/r." + std::to_string(i) + ".mca";
    test::write_file(world / name, random_text(128 << 10, 2 * i));
    test::write_file(world / (name + ".partial"), random_text(128 << 10, 2 * i + 1));
  }
  const fs::path manifest = create_snapshot(world, dir / "backups", true, false).value();
  ASSERT_TRUE(extract_snapshot(manifest, dir / "out"));
  EXPECT_EQ(test::tree_contents(dir / "out"), test::tree_contents(world));
}

TEST(ExtractSnapshot, DigestCaseRules) {
  // Chunk digests name objects and are compared lowercased; the file digest
  // is compared as stored, so an uppercase one fails.
  BackedUpWorld backup;
  auto manifest = backup.manifest();
  for (auto& file : manifest.files) {
    for (auto& chunk : file.chunks) chunk.sha256 = upper(chunk.sha256);
  }
  backup.rewrite(manifest);
  ASSERT_TRUE(extract_snapshot(backup.manifest_path, backup.dir / "upper-chunks"));
  EXPECT_EQ(test::tree_contents(backup.dir / "upper-chunks"), test::tree_contents(backup.world));

  for (auto& file : manifest.files) {
    if (file.path == "region/r.0.0.mca") file.sha256 = upper(file.sha256);
  }
  backup.rewrite(manifest);
  const fs::path out = backup.dir / "upper-file";
  const auto extracted = extract_snapshot(backup.manifest_path, out);
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().message, "backup data failed integrity check for region/r.0.0.mca");
  EXPECT_FALSE(fs::exists(out / "region" / "r.0.0.mca"));  // a file that failed is not left behind
  const auto verified = verify_snapshot(backup.manifest_path);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().message, extracted.error().message);
}

TEST(ExtractSnapshot, DamagedOrMissingObjects) {
  BackedUpWorld backup;
  const auto manifest = backup.manifest();
  const SnapshotChunk& chunk = backup.region(manifest).chunks.at(1);
  const fs::path object = object_path(shared_store_path(backup.backups), chunk.sha256);
  const std::string integrity = "backup data failed integrity check for region/r.0.0.mca";

  // An object that holds other bytes than its name says: the archive is
  // sound, the chunk check catches it.
  test::write_file(object, build_object_archive(std::vector<std::uint8_t>(chunk.length, 7)).value());
  for (const bool write : {true, false}) {
    const auto result =
        write ? extract_snapshot(backup.manifest_path, backup.dir / "out") : verify_snapshot(backup.manifest_path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, integrity);
  }

  // A missing object ends it with the object's name and the system's error.
  fs::remove(object);
  const auto missing = extract_snapshot(backup.manifest_path, backup.dir / "out2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "read object " + path_to_lossy_utf8(object) + ": " + File::open(object, File::Mode::Read).error().message);
  EXPECT_FALSE(fs::exists(backup.dir / "out2" / "region" / "r.0.0.mca"));
  EXPECT_EQ(test::read_file(backup.dir / "out2" / "level.dat"), "level");  // files already written stay

  // A file already in the destination is only replaced by a rebuilt file
  // that passed its checks: a failing one leaves it as it was.
  const fs::path existing = backup.dir / "out3" / "region" / "r.0.0.mca";
  test::write_file(existing, "the world's own region file");
  ASSERT_FALSE(extract_snapshot(backup.manifest_path, backup.dir / "out3"));
  EXPECT_EQ(test::read_file(existing), "the world's own region file");
  EXPECT_EQ(test::tree_contents(existing.parent_path()).size(), 1U) << "a temporary file was left behind";
}

TEST(ExtractSnapshot, ManifestAndStoreProblems) {
  BackedUpWorld backup;
  // A manifest the reader refuses extracts nothing.
  SnapshotManifest old = backup.manifest();
  auto manifest = old;
  manifest.files.push_back(SnapshotFile{.path = "../escape.dat", .length = 0, .sha256 = std::string(64, 'a')});
  backup.rewrite(manifest);
  const auto refused = extract_snapshot(backup.manifest_path, backup.dir / "out");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "backup manifest contains an unsafe or duplicate file path: ../escape.dat");
  EXPECT_FALSE(fs::exists(backup.dir / "out"));
  EXPECT_FALSE(fs::exists(backup.dir / "escape.dat"));

  // A version-2 "local" manifest reads its objects from the store beside it.
  const fs::path local = backup.dir / "loose" / "old.ckp";
  old.version = 2;
  old.store_scope = "local";
  test::write_file(local, serialize_manifest(old).value());
  EXPECT_FALSE(extract_snapshot(local, backup.dir / "from-local"));
  fs::copy(shared_store_path(backup.backups), backup.dir / "loose" / ".cairnkeep-store", fs::copy_options::recursive);
  ASSERT_TRUE(extract_snapshot(local, backup.dir / "from-local"));
  EXPECT_EQ(test::tree_contents(backup.dir / "from-local"), test::tree_contents(backup.world));
}

}  // namespace
}  // namespace ck

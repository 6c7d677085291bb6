// A small world, its backup folder and its settings folder in a fresh temporary
// folder, with the steps the fault and kill tests build their scenes from.
// Used by one test thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "settings/config.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "tests/legacy/archive_makers.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck::test {

using Tree = std::vector<std::pair<std::string, std::string>>;

// The names in a folder, sorted; none when it cannot be listed.

class Scene {
 public:
  explicit Scene(std::filesystem::path root = {}) : root_(root.empty() ? dir_.path() : std::move(root)) {
    environment_.set("APPDATA", path_to_lossy_utf8(root_ / "appdata"));
    write_file(world() / "level.dat", "level data");
    write_file(world() / "region" / "r.0.0.mca", random_text(40000, 1));
    write_file(world() / "region" / "r.0.1.mca", random_text(30000, 2));
    write_file(world() / "data" / "empty.dat", "");
    remember_world();
  }

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path world() const { return root_ / "game" / "saves" / "World"; }
  [[nodiscard]] std::filesystem::path backup() const { return root_ / "backup"; }
  [[nodiscard]] std::filesystem::path world_backups() const { return backup() / "game-0123456789abcdef" / "World"; }
  [[nodiscard]] std::filesystem::path legacy_zip() const { return world_backups() / "World old.zip"; }

  // A dated backup of the world as it is now, committed.
  std::filesystem::path commit_backup() {
    SnapshotOptions options;
    options.worker_threads = 1;
    auto made = create_snapshot(world(), backup(), false, true, options);
    EXPECT_TRUE(made) << made.error().message;
    if (!made) return {};
    points_.push_back(*made);
    if (points_.size() == 1) first_content_ = tree_contents(world());
    return *made;
  }

  // The world as a later session left it: one file changed, one added.
  void change_world() {
    write_file(world() / "level.dat", "level data, later " + std::to_string(++changes_));
    write_file(world() / "region" / ("r.1." + std::to_string(changes_) + ".mca"), random_text(20000, 10 + changes_));
    remember_world();
  }

  // A legacy ZIP backup of the world beside the world's restore points.
  void put_legacy_zip() {
    std::vector<RawEntry> entries;
    for (const auto& [path, content] : tree_contents(world())) entries.push_back({path, content});
    ASSERT_TRUE(write_raw_zip_natively(legacy_zip(), entries, true));
  }

  // A version-2 backup with its own local store, as the older writer left it.
  void put_local_backup() {
    const std::filesystem::path store = world_backups() / kStoreFolderName;
    SnapshotManifest manifest;
    manifest.version = 2;
    manifest.store_scope = "local";
    for (const auto& [path, content] : tree_contents(world())) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
      const std::span<const std::uint8_t> bytes(data, content.size());
      SnapshotFile file{.path = path, .length = content.size(), .sha256 = *sha256_hex(bytes), .chunks = {}};
      if (!content.empty()) {
        ASSERT_TRUE(write_object(object_path(store, file.sha256), file.sha256, bytes));
        file.chunks.push_back({.length = content.size(), .sha256 = file.sha256});
      }
      manifest.files.push_back(std::move(file));
    }
    const std::filesystem::path path = world_backups() / "World local.ckp";
    ASSERT_TRUE(write_manifest(manifest, path));
    points_.push_back(path);
    first_content_ = tree_contents(world());
  }

  // Deletes the oldest restore point, so that objects only it used are
  // left for the prune.
  void forget_oldest_backup() {
    ASSERT_FALSE(points_.empty());
    std::filesystem::remove(points_.front());
    points_.erase(points_.begin());
  }

  void forget_newest_backup() {
    ASSERT_FALSE(points_.empty());
    std::filesystem::remove(points_.back());
    points_.pop_back();
  }

  [[nodiscard]] std::filesystem::path first_point() const { return points_.front(); }
  [[nodiscard]] const Tree& first_point_content() const { return first_content_; }
  [[nodiscard]] const Tree& world_before() const { return world_before_; }
  void remember_world() { world_before_ = tree_contents(world()); }

  // Every committed restore point of the backup folder (".ckp" files).
  [[nodiscard]] std::vector<std::filesystem::path> committed_points() const {
    std::vector<std::filesystem::path> points;
    for (const auto& file : files_below(backup())) {
      if (file.extension() == ".ckp") points.push_back(file);
    }
    return points;
  }

  // Whether a restore point beside the legacy ZIP verifies and holds what
  // the ZIP held.
  [[nodiscard]] bool conversion_verifies() const {
    for (const auto& point : committed_points()) {
      if (point.parent_path() != world_backups() || point.stem() != legacy_zip().stem()) continue;
      if (verify_snapshot(point)) return true;
    }
    return false;
  }

  void save_settings_once() { ASSERT_TRUE(save_settings(old_settings())); }
  [[nodiscard]] Config old_settings() const {
    Config config;
    config.backup_dir = backup();
    return config;
  }
  [[nodiscard]] Config new_settings() const {
    Config config = old_settings();
    config.sound_enabled = false;
    config.backup_mode = BackupMode::Overwrite;
    return config;
  }

 private:
  TempDir dir_;
  std::filesystem::path root_;
  ScopedEnvironment environment_;
  std::vector<std::filesystem::path> points_;
  Tree first_content_;
  Tree world_before_;
  int changes_ = 0;
};

}  // namespace ck::test

// A world, its backup folder and an off-site folder in a fresh temporary
// folder, for the off-site tests: backups are made with the real snapshot
// code, syncs run against a real target, and the checks read what the
// target holds as files. Used by one test thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "legacy/restore_point.hpp"
#include "offsite/folder_target.hpp"
#include "offsite/offsite_layout.hpp"
#include "offsite/sync.hpp"
#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck::test {

using Tree = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::int64_t kDay = 24 * 60 * 60;
inline constexpr std::int64_t kStart = 1'800'000'000;  // a fixed "now", Unix seconds

class OffsiteScene {
 public:
  OffsiteScene() {
    write_file(world() / "level.dat", "level data");
    write_file(world() / "region" / "r.0.0.mca", random_text(300000, 1));
    write_file(world() / "region" / "r.0.1.mca", random_text(90000, 2));
    write_file(world() / "data" / "empty.dat", "");
    std::filesystem::create_directories(offsite_folder());
  }

  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
  [[nodiscard]] std::filesystem::path world() const { return dir_ / "game" / "saves" / "World"; }
  [[nodiscard]] std::filesystem::path backup() const { return dir_ / "backup"; }
  [[nodiscard]] std::filesystem::path offsite_folder() const { return dir_ / "offsite"; }
  [[nodiscard]] std::string offsite_name() const { return path_to_lossy_utf8(offsite_folder()); }

  // A new restore point of the world as it is now (dated, or "latest").
  std::filesystem::path back_up(bool replace_previous = false) {
    auto made = create_snapshot(world(), backup(), replace_previous, false);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    return made ? *made : std::filesystem::path();
  }

  // A change a play session makes: one region file rewritten in part.
  void play(std::uint32_t seed) {
    std::string region = read_file(world() / "region" / "r.0.0.mca");
    const std::string fresh = random_text(40000, seed);
    region.replace(100000, fresh.size(), fresh);
    write_file(world() / "region" / "r.0.0.mca", region);
  }

  [[nodiscard]] std::unique_ptr<offsite::OffsiteTarget> folder_target() const {
    return std::make_unique<offsite::FolderTarget>(offsite_folder(), offsite_name());
  }

  offsite::SyncReport sync(offsite::OffsiteTarget& target, std::int64_t now = kStart,
                           offsite::SyncOptions options = {}) {
    options.clock = [now] { return now; };
    auto report = offsite::sync_offsite(backup(), target, options);
    EXPECT_TRUE(report) << (report ? "" : report.error().message);
    return report ? *report : offsite::SyncReport{};
  }
  offsite::SyncReport sync(std::int64_t now = kStart, offsite::SyncOptions options = {}) {
    auto target = folder_target();
    return sync(*target, now, std::move(options));
  }

  // The files below a folder by relative path ("/"), sorted.
  [[nodiscard]] static std::vector<std::string> relative_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& file : files_below(folder)) {
      names.push_back(*offsite::relative_text(file, folder));
    }
    return names;
  }
  // The restore points (".ckp") and objects of a backup-folder layout.
  [[nodiscard]] static std::vector<std::string> manifests_in(const std::filesystem::path& folder) {
    return of_kind(folder, offsite::TargetFileKind::Manifest);
  }
  [[nodiscard]] static std::vector<std::string> objects_in(const std::filesystem::path& folder) {
    return of_kind(folder, offsite::TargetFileKind::Object);
  }
  [[nodiscard]] static std::vector<std::string> of_kind(const std::filesystem::path& folder,
                                                        offsite::TargetFileKind kind) {
    std::vector<std::string> names;
    for (const std::string& name : relative_files(folder)) {
      if (offsite::classify_target_file(name) == kind) names.push_back(name);
    }
    return names;
  }

  // No manifest in `folder` lacks an object, or holds one of another size
  // than the backup folder's: the invariant that no cut may break.
  static void expect_every_manifest_whole(const std::filesystem::path& folder, const std::filesystem::path& backup) {
    for (const std::string& manifest : manifests_in(folder)) {
      auto read = read_manifest(offsite::below(folder, manifest));
      ASSERT_TRUE(read) << manifest << ": " << read.error().message;
      const auto store = offsite::store_relative_for(manifest, read->store_scope);
      ASSERT_TRUE(store);
      for (const SnapshotFile& file : read->files) {
        for (const SnapshotChunk& chunk : file.chunks) {
          const std::string object = offsite::object_relative(*store, chunk.sha256);
          std::error_code there_error, here_error;
          const auto there = std::filesystem::file_size(offsite::below(folder, object), there_error);
          const auto here = std::filesystem::file_size(offsite::below(backup, object), here_error);
          ASSERT_FALSE(there_error) << manifest << " lacks " << object;
          if (!here_error) {
            ASSERT_EQ(there, here) << manifest << " has a cut " << object;
          }
        }
      }
    }
  }

  // The world a restore point in `folder` rebuilds, as relative path -> content.
  [[nodiscard]] Tree rebuilt(const std::filesystem::path& manifest) const {
    const std::filesystem::path out = dir_ / ("rebuilt-" + std::to_string(++rebuilds_));
    const auto extracted = extract_backup(manifest, out);
    EXPECT_TRUE(extracted) << path_to_lossy_utf8(manifest) << ": " << (extracted ? "" : extracted.error().message);
    return tree_contents(out);
  }
  [[nodiscard]] Tree world_now() const { return tree_contents(world()); }

 private:
  TempDir dir_;
  mutable int rebuilds_ = 0;
};

}  // namespace ck::test

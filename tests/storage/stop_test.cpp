/*
 * Stops backups, lock waits and extractions through a shared StopFlag and checks what is left on
 * disk. A progress object raises the flag from inside a running backup once enough bytes are read,
 * so the stop lands at a chosen depth. After each such run the fixture verifies the restore
 * points, collects the object names they need, prunes the shared store under the backup lock and
 * compares what remains with that set. The prune has to come before the comparison, since a
 * stopped backup may leave partial files and unused objects for it to clear.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>

#include "base/hex.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/prune.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFiles = 6;
constexpr std::size_t kFileSize = 400 * 1024;

// Asks for a stop once `threshold` bytes of the world have been read.
class StopAfter final : public Progress {
 public:
  // Keeps a reference to the flag, so the StopFlag has to outlive this object and the backup that
  // reports to it.
  StopAfter(StopFlag& stop, std::uint64_t threshold) : stop_(stop), threshold_(threshold) {}
  void update(std::string_view, std::uint64_t done, std::uint64_t) override {
    // The test is "at least", because progress arrives in steps and may jump past the exact
    // threshold. Later updates simply request the stop again.
    if (done >= threshold_) stop_.request();
  }

 private:
  StopFlag& stop_;
  std::uint64_t threshold_;
};

class StoppedBackup : public ::testing::Test {
 protected:
  fs::path world() const { return dir.path() / "game" / "saves" / "World"; }
  fs::path backup() const { return dir.path() / "backups"; }

  void write_world(std::uint32_t seed) {
    for (std::size_t i = 0; i < kFiles; ++i) {
      test::write_file(world() / "region" / ("r." + std::to_string(i) + ".mca"),
                       test::random_text(kFileSize, seed + static_cast<std::uint32_t>(i)));
    }
  }

  std::vector<fs::path> files_named(const fs::path& root, std::string_view suffix) const {
    std::vector<fs::path> found;
    for (const auto& path : test::files_below(root)) {
      // The suffix has to end the name, so a search for ".ckp" does not pick up "x.ckp.partial".
      if (path_to_lossy_utf8(path.filename()).ends_with(suffix)) found.push_back(path);
    }
    return found;
  }

  // Every restore point verifies, and after a prune no temporary file is
  // left and every object of the store is one that a restore point needs.
  void expect_only_sound_restore_points() {
    EXPECT_TRUE(files_named(backup(), ".ckp.partial").empty());
    // Names are kept in the store's own form, lowercase digest plus ".zip", so they can be
    // compared directly with object file names. A set absorbs chunks shared by several files or
    // restore points.
    std::set<std::string> needed;
    for (const auto& manifest_path : files_named(backup(), ".ckp")) {
      EXPECT_TRUE(verify_snapshot(manifest_path)) << manifest_path;
      const auto manifest = read_manifest(manifest_path);
      ASSERT_TRUE(manifest);
      for (const auto& file : manifest->files) {
        for (const auto& chunk : file.chunks) needed.insert(ascii_lowercase(chunk.sha256) + ".zip");
      }
    }
    {
      // The inner scope releases the lock as soon as the prune is done. Held longer, it would make
      // the next create_snapshot wait.
      auto lock = BackupLock::acquire(backup());
      ASSERT_TRUE(lock);
      ASSERT_TRUE(try_prune_shared_store_locked(backup(), *lock));
    }
    EXPECT_TRUE(files_named(backup(), ".partial").empty());
    for (const auto& object : test::files_below(shared_store_path(backup()))) {
      EXPECT_TRUE(needed.contains(path_to_lossy_utf8(object.filename()))) << "orphan " << object;
    }
  }

  test::TempDir dir;
};

TEST_F(StoppedBackup, LeavesOnlyRestorePointsThatVerifyAndThePruneLeavesNoOrphan) {
  write_world(1);
  ASSERT_TRUE(create_snapshot(world(), backup(), false, true));
  write_world(100);  // a play session later every chunk is new

  const std::uint64_t total = kFiles * kFileSize;
  // The total is 2457600 bytes, so the stops come at 0, 1, 819200, 1638400 and 2457599 bytes read.
  for (const std::uint64_t threshold : {std::uint64_t{0}, std::uint64_t{1}, total / 3, 2 * total / 3, total - 1}) {
    SCOPED_TRACE(threshold);
    StopFlag stop;
    StopAfter progress(stop, threshold);
    // Progress can only raise the flag at its first update, so the zero case raises it here to
    // have the backup start already stopped.
    if (threshold == 0) stop.request();
    SnapshotOptions options;
    options.progress = &progress;
    options.stop = &stop;
    options.worker_threads = 2;
    const auto made = create_snapshot(world(), backup(), false, true, options);
    // A stop after the last chunk was handed on may let the backup finish;
    // then it is a whole restore point.
    if (!made) EXPECT_EQ(made.error().message, kStoppedMessage);
    // Half the total is 1228800, so the first three thresholds must fail, while 1638400 and
    // 2457599 may go either way.
    if (threshold < total / 2) EXPECT_FALSE(made) << "stopped half-way, yet committed";
    expect_only_sound_restore_points();
  }
  // The world is still backed up in full by the next backup.
  ASSERT_TRUE(create_snapshot(world(), backup(), false, true));
  expect_only_sound_restore_points();
}

TEST_F(StoppedBackup, TheWaitForTheBackupFolderLockEndsOnStop) {
  write_world(1);
  // Held until the test ends, so the backup below can finish only by being stopped.
  auto held = BackupLock::acquire(backup());
  ASSERT_TRUE(held);
  StopFlag stop;
  SnapshotOptions options;
  options.stop = &stop;
  // The lambda uses the locals by reference. The flag and options are declared before the future,
  // so they are destroyed after it, and its destructor waits for the thread.
  auto waiting =
      std::async(std::launch::async, [&] { return create_snapshot(world(), backup(), false, true, options); });
  // A timeout is the wanted result here: it shows the backup is still waiting when the stop is
  // requested.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  stop.request();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto made = waiting.get();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, kStoppedMessage);
  EXPECT_TRUE(files_named(backup(), ".ckp").empty());
}

TEST_F(StoppedBackup, StoppedExtractionRemovesTheFileItWasRebuilding) {
  write_world(1);
  const auto made = create_snapshot(world(), backup(), false, true);
  ASSERT_TRUE(made);
  StopFlag stop;
  // Raised before the extraction starts, so the outcome does not depend on timing.
  stop.request();
  ExtractOptions options;
  options.cancel = &stop;
  const auto extracted = extract_snapshot(*made, dir.path() / "out", options);
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().message, kExtractionInterrupted);
  EXPECT_TRUE(test::files_below(dir.path() / "out").empty());
}

}  // namespace
}  // namespace ck

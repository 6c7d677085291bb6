/*
 * Takes restore points through backup, sync to an off-site folder, loss or damage on one side, and
 * then download, pull or verification. A backup leaves a manifest in the backup folder and its
 * data as objects in a store beside it, and a sync copies both to the target. The sync has to come
 * before the local files are deleted, since the target is then the only source. Objects are listed
 * by relative path, so the same list can be compared between the two sides or used to find an
 * object to damage.
 */
#include "offsite/download.hpp"

#include <gtest/gtest.h>

#include "legacy/restore_point.hpp"
#include "offsite/verify_offsite.hpp"
#include "storage/backup_tree.hpp"
#include "tests/offsite/offsite_scene.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using test::kDay;
using test::kStart;
using test::OffsiteScene;
using test::Tree;

// The result is dereferenced straight away, so path must lie below root.
std::string relative_of(const fs::path& path, const fs::path& root) {
  return *offsite::relative_text(path, root);
}

TEST(OffsiteDownload, ARestorePointOnlyOffSiteComesBackWholeAndChecked) {
  OffsiteScene scene;
  const fs::path point = scene.back_up();
  // The world is captured now so that the files rebuilt from the download have something to be
  // compared with.
  const Tree world = scene.world_now();
  ASSERT_FALSE(scene.sync().problem);
  // The restore point and every object of it gone from this computer.
  fs::remove(point);
  fs::remove_all(scene.backup() / ".cairnkeep-store");

  auto target = scene.folder_target();
  // The restore point is asked for by its path relative to the backup folder, and the answer is
  // its full local path.
  const auto made = offsite::download_restore_point(scene.backup(), *target, relative_of(point, scene.backup()));
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, point);
  EXPECT_TRUE(verify_backup(point));
  EXPECT_EQ(scene.rebuilt(point), world);
  EXPECT_EQ(OffsiteScene::objects_in(scene.backup()), OffsiteScene::objects_in(scene.offsite_folder()));
  // Nothing is left on its way in.
  EXPECT_TRUE(test::files_below(offsite::state_folder(scene.backup()) / ".cairnkeep-store").empty());
}

TEST(OffsiteDownload, ADamagedObjectOffSiteIsRefusedAndNothingOfItsManifestIsKept) {
  OffsiteScene scene;
  const fs::path point = scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  fs::remove(point);
  fs::remove_all(scene.backup() / ".cairnkeep-store");
  const auto objects = OffsiteScene::objects_in(scene.offsite_folder());
  const fs::path damaged = offsite::below(scene.offsite_folder(), objects.back());
  std::string bytes = test::read_file(damaged);
  // XOR with a value other than zero always changes the byte, while the size stays the same, so
  // only a check of the content can notice.
  bytes[bytes.size() / 2] ^= 0x21;
  test::write_file(damaged, bytes);

  auto target = scene.folder_target();
  const auto made = offsite::download_restore_point(scene.backup(), *target, relative_of(point, scene.backup()));
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find(objects.back()), std::string::npos) << made.error().message;
  // The manifest must not appear while an object it needs could not be fetched.
  EXPECT_FALSE(fs::exists(point));
  const auto kept = OffsiteScene::objects_in(scene.backup());
  // The binary search relies on objects_in returning a sorted list. Other objects may have arrived
  // intact, and the test makes no claim about them.
  EXPECT_FALSE(std::binary_search(kept.begin(), kept.end(), objects.back()));
}

// The local backup folder deleted whole: pull brings every restore point
// back, each verifying, and the next sync finds the target up to date.
TEST(OffsiteDownload, PullRebuildsADeletedBackupFolder) {
  OffsiteScene scene;
  std::vector<std::pair<std::string, Tree>> points;
  for (std::uint32_t session = 0; session < 3; ++session) {
    scene.play(100 + session);
    // Each restore point is stored with the world as it was at that moment, because the next
    // session changes it.
    points.emplace_back(relative_of(scene.back_up(), scene.backup()), scene.world_now());
  }
  ASSERT_FALSE(scene.sync().problem);
  const auto objects = OffsiteScene::objects_in(scene.backup());
  fs::remove_all(scene.backup());

  auto target = scene.folder_target();
  const auto pulled = offsite::pull_all(scene.backup(), *target);
  ASSERT_TRUE(pulled) << pulled.error().message;
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(pulled->problems.empty()) << pulled->problems.front().message;
  EXPECT_EQ(pulled->manifests.size(), points.size());
  // The count equals the store's own list, so an object shared by several restore points counts
  // once.
  EXPECT_EQ(pulled->objects, objects.size());
  EXPECT_EQ(OffsiteScene::objects_in(scene.backup()), objects);
  for (const auto& [point, world] : points) {
    const fs::path local = offsite::below(scene.backup(), point);
    EXPECT_TRUE(verify_backup(local)) << point;
    EXPECT_EQ(scene.rebuilt(local), world) << point;
  }
  // A second pull fetches no manifest again and counts all three as present.
  const auto again = offsite::pull_all(scene.backup(), *target);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->manifests.empty());
  EXPECT_EQ(again->manifests_present, points.size());
  const offsite::SyncReport sync = scene.sync(kStart + kDay);
  EXPECT_EQ(sync.objects_sent + sync.manifests_sent, 0u);
}

TEST(OffsiteDownload, ALocalRestorePointOfTheSameNameIsNeverReplaced) {
  OffsiteScene scene;
  // Replacing the previous backup makes the second one reuse the same path, so after more play the
  // two sides hold different restore points under one name.
  const fs::path point = scene.back_up(/*replace_previous=*/true);
  ASSERT_FALSE(scene.sync().problem);
  scene.play(3);
  ASSERT_EQ(scene.back_up(true), point);
  const std::string mine = test::read_file(point);
  auto target = scene.folder_target();
  const auto made = offsite::download_restore_point(scene.backup(), *target, relative_of(point, scene.backup()));
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find("is already in the backup folder"), std::string::npos) << made.error().message;
  EXPECT_EQ(test::read_file(point), mine);
}

TEST(OffsiteVerify, FindsWhatIsMissingCutOrDamagedAndTheNextSyncMendsIt) {
  OffsiteScene scene;
  scene.back_up();
  scene.play(9);
  scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  auto target = scene.folder_target();
  {
    // Reading the data of an undamaged target sets the baseline: no problems, and as many objects
    // read as there are.
    const auto clean = offsite::verify_offsite(scene.backup(), *target, {.read_data = true});
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->problems.empty()) << clean->problems.front();
    EXPECT_EQ(clean->manifests, 2u);
    EXPECT_EQ(clean->objects_read, clean->objects);
  }
  const auto objects = OffsiteScene::objects_in(scene.offsite_folder());
  // Each of the three kinds of damage below needs an object of its own.
  ASSERT_GE(objects.size(), 3u);
  fs::remove(offsite::below(scene.offsite_folder(), objects[0]));
  fs::resize_file(offsite::below(scene.offsite_folder(), objects[1]), 10);
  const fs::path flipped = offsite::below(scene.offsite_folder(), objects[2]);
  std::string bytes = test::read_file(flipped);
  bytes[bytes.size() / 2] ^= 0x40;
  test::write_file(flipped, bytes);

  // Without read_data only presence and size are compared, so the flipped byte in the third object
  // goes unnoticed here.
  const auto sizes_only = offsite::verify_offsite(scene.backup(), *target);
  ASSERT_TRUE(sizes_only);
  const auto mentions = [](const std::vector<std::string>& problems, const std::string& what) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.find(what) != p.npos; });
  };
  EXPECT_TRUE(mentions(sizes_only->problems, objects[0] + " is missing"));
  EXPECT_TRUE(mentions(sizes_only->problems, objects[1] + " has 10 bytes"));
  EXPECT_FALSE(mentions(sizes_only->problems, objects[2]));
  EXPECT_EQ(sizes_only->objects_read, 0u);

  const auto read_all = offsite::verify_offsite(scene.backup(), *target, {.read_data = true});
  ASSERT_TRUE(read_all);
  EXPECT_TRUE(mentions(read_all->problems, objects[2] + " on "));
  // A twentieth of a handful of objects is less than one (3 × 0.05 = 0.15), yet the sample must
  // still read one.
  const auto sample = offsite::verify_offsite(scene.backup(), *target, {.read_data = true, .subset = 0.05});
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->objects_read, 1u);

  // The verification's listing is the next sync's: the missing and the cut
  // object go again (a damaged one of the right size waits for a pull or a
  // backup to repair it locally).
  const offsite::SyncReport mended = scene.sync(kStart + 60);
  EXPECT_EQ(mended.objects_sent, 2u);
  // This check compares sizes only, so the object with the flipped byte, still damaged off site,
  // is not reported.
  const auto after = offsite::verify_offsite(scene.backup(), *target);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->problems.empty()) << after->problems.front();
}

}  // namespace
}  // namespace ck

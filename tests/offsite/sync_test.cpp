/*
 * Runs whole syncs from a real backup folder to a plain folder and compares the report with the
 * files found on both sides. Time is passed in as seconds from a fixed start, so grace periods and
 * the trust in an earlier listing are tested without waiting. Syncs in one scene build on each
 * other through the record the previous one left, so their order and times matter. Faults come
 * from an injector that fails one chosen file call, and after each cut every manifest on the
 * target must still have its objects.
 */
#include "offsite/sync.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

#include "offsite/download.hpp"
#include "offsite/offsite_state.hpp"
#include "offsite/sync_lock.hpp"
#include "platform/file_faults.hpp"
#include "tests/offsite/offsite_scene.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using test::kDay;
using test::kStart;
using test::OffsiteScene;
using test::Tree;

// The names in after that before lacks; names that vanished are not reported. Both lists must be
// sorted, as the scene's lists are, because set_difference walks them side by side.
std::vector<std::string> difference(const std::vector<std::string>& after, const std::vector<std::string>& before) {
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

// Sums the sizes of the stored files, which is what a sync counts as bytes sent, and not the size
// of the world's content.
std::uint64_t bytes_of(const fs::path& root, const std::vector<std::string>& files) {
  std::uint64_t total = 0;
  for (const auto& file : files) total += fs::file_size(offsite::below(root, file));
  return total;
}

TEST(OffsiteSync, TheFirstSyncSendsEverythingAndTheTargetIsABackupFolder) {
  OffsiteScene scene;
  const fs::path point = scene.back_up();
  const offsite::SyncReport report = scene.sync();
  EXPECT_FALSE(report.problem) << report.problem->message;
  EXPECT_TRUE(report.listed);
  const auto local_objects = OffsiteScene::objects_in(scene.backup());
  EXPECT_EQ(report.objects_sent, local_objects.size());
  EXPECT_EQ(report.manifests_sent, 1u);
  EXPECT_EQ(OffsiteScene::objects_in(scene.offsite_folder()), local_objects);
  EXPECT_EQ(OffsiteScene::manifests_in(scene.offsite_folder()), OffsiteScene::manifests_in(scene.backup()));
  // The manifest's own bytes count as sent, beside those of the objects.
  EXPECT_EQ(report.bytes_sent, bytes_of(scene.backup(), local_objects) + fs::file_size(point));
  // Every file of it is whole, and its restore point rebuilds the world.
  const auto relative = *offsite::relative_text(point, scene.backup());
  EXPECT_EQ(scene.rebuilt(offsite::below(scene.offsite_folder(), relative)), scene.world_now());
  // The copy carries the modification time of the original, not the time of the sync.
  EXPECT_EQ(fs::last_write_time(offsite::below(scene.offsite_folder(), relative)), fs::last_write_time(point));
  for (const auto& name : OffsiteScene::relative_files(scene.offsite_folder())) {
    EXPECT_FALSE(name.ends_with(".partial")) << name;
  }
}

TEST(OffsiteSync, OnlyWhatTheTargetLacksIsSentAndNothingTwice) {
  OffsiteScene scene;
  scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  const auto before = OffsiteScene::objects_in(scene.backup());

  // One minute later is well within the time the record is trusted, so the target is not listed
  // and nothing is sent.
  const offsite::SyncReport again = scene.sync(kStart + 60);
  EXPECT_FALSE(again.listed);  // the record of the last sync is trusted
  EXPECT_EQ(again.objects_sent, 0u);
  EXPECT_EQ(again.manifests_sent, 0u);
  EXPECT_EQ(again.bytes_sent, 0u);

  scene.play(7);
  const fs::path second = scene.back_up();
  // What the second backup added to the store is exactly what the next sync may send; a larger
  // number would mean that shared objects were sent twice.
  const auto added = difference(OffsiteScene::objects_in(scene.backup()), before);
  ASSERT_FALSE(added.empty());
  const offsite::SyncReport after_play = scene.sync(kStart + 120);
  EXPECT_EQ(after_play.objects_sent, added.size());
  EXPECT_EQ(after_play.manifests_sent, 1u);
  EXPECT_EQ(after_play.bytes_sent, bytes_of(scene.backup(), added) + fs::file_size(second));
}

TEST(OffsiteSync, ADryRunChangesNothing) {
  OffsiteScene scene;
  scene.back_up();
  offsite::SyncOptions options;
  options.dry_run = true;
  const offsite::SyncReport planned = scene.sync(kStart, options);
  EXPECT_EQ(planned.objects_sent, OffsiteScene::objects_in(scene.backup()).size());
  EXPECT_EQ(planned.manifests_sent, 1u);
  EXPECT_TRUE(OffsiteScene::relative_files(scene.offsite_folder()).empty());
  // A real sync at the same time still sends everything, so the dry run left no record claiming
  // that the objects had arrived.
  EXPECT_EQ(scene.sync().objects_sent, planned.objects_sent);
}

// Counts the file calls that touch the off-site folder and fails one of them.
class TargetFault final : public FileFaultInjector {
 public:
  // Calls are numbered from 1, so a fail_at of 0 matches none and the injector only counts.
  TargetFault(fs::path target, int fail_at) : target_(target.lexically_normal().native()), fail_at_(fail_at) {}
  std::optional<InjectedFault> before(FileCall, const fs::path& path) override {
    // Calls on other paths, such as those in the backup folder, neither count nor fail. Both paths
    // are normalised first, since they are compared as text.
    if (!path.lexically_normal().native().starts_with(target_)) return std::nullopt;
    const std::lock_guard lock(mutex_);
    // Exactly one call fails, and those after it go through again. The count is raised and
    // compared under the lock, so two threads cannot both take the same number.
    if (++calls_ != fail_at_) return std::nullopt;
    // The error alternates with the position: call 4 fails with a full disk, call 5 with an I/O
    // error.
    return InjectedFault{fail_at_ % 2 == 0 ? ENOSPC : EIO, false};
  }
  int calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  fs::path::string_type target_;
  int fail_at_;
  mutable std::mutex mutex_;
  int calls_ = 0;
};

// A sync cut at any file call of the target leaves no manifest without its
// objects, reports the problem, and the next sync completes the copy.
TEST(OffsiteSync, ACutAtAnyFileCallLeavesNoManifestWithoutItsObjects) {
  // A first sync without faults counts the calls, and the loop then repeats the same sync in a new
  // scene once for each of them. The worlds are built from fixed seeds, so the runs are alike.
  int calls = 0;
  {
    OffsiteScene scene;
    scene.back_up();
    TargetFault counter(scene.offsite_folder(), 0);
    // Set after the backup is made, so that only the sync is counted, and cleared again before the
    // injector goes out of scope, since only a pointer to it is registered.
    set_file_fault_injector(&counter);
    scene.sync();
    set_file_fault_injector(nullptr);
    calls = counter.calls();
  }
  // Guards the loop below: with hardly any calls counted it would pass while testing next to
  // nothing.
  ASSERT_GT(calls, 10);
  for (int fail_at = 1; fail_at <= calls; ++fail_at) {
    SCOPED_TRACE("failing file call " + std::to_string(fail_at) + " of " + std::to_string(calls));
    OffsiteScene scene;
    scene.back_up();
    TargetFault fault(scene.offsite_folder(), fail_at);
    set_file_fault_injector(&fault);
    const offsite::SyncReport cut = scene.sync();
    // Cleared before the checks, so that their own reading of the off-site folder cannot run into
    // the fault.
    set_file_fault_injector(nullptr);
    // Folder flushes that fail after the renames leave whole files; any
    // other failure must be reported.
    OffsiteScene::expect_every_manifest_whole(scene.offsite_folder(), scene.backup());
    if (!cut.problem) continue;
    EXPECT_FALSE(cut.problem->message.empty());
    // Only a minute later, so the new listing expected below comes from the cut and not from the
    // age of the record.
    const offsite::SyncReport next = scene.sync(kStart + 60);
    EXPECT_FALSE(next.problem) << next.problem->message;
    EXPECT_TRUE(next.listed);  // a cut sync is not trusted
    EXPECT_EQ(OffsiteScene::objects_in(scene.offsite_folder()), OffsiteScene::objects_in(scene.backup()));
    EXPECT_EQ(OffsiteScene::manifests_in(scene.offsite_folder()), OffsiteScene::manifests_in(scene.backup()));
    OffsiteScene::expect_every_manifest_whole(scene.offsite_folder(), scene.backup());
    for (const auto& name : OffsiteScene::relative_files(scene.offsite_folder())) {
      EXPECT_FALSE(name.ends_with(".partial")) << name;
    }
  }
}

TEST(OffsiteSync, AForgottenRestorePointStaysForTheGracePeriodThenGoesWithItsObjects) {
  OffsiteScene scene;
  const fs::path first = scene.back_up();
  const auto first_objects = OffsiteScene::objects_in(scene.backup());
  scene.play(11);
  // The same minute would give the second one a "(2)" name; either is fine.
  const fs::path second = scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  const auto all_objects = OffsiteScene::objects_in(scene.offsite_folder());
  const std::string forgotten = *offsite::relative_text(first, scene.backup());

  // Forgotten locally, as retention does, and pruned.
  fs::remove(first);
  const offsite::SyncReport same_day = scene.sync(kStart + 60);
  EXPECT_EQ(same_day.manifests_removed, 0u);
  EXPECT_EQ(same_day.manifests_kept, 1u);
  EXPECT_TRUE(fs::exists(offsite::below(scene.offsite_folder(), forgotten)));
  const offsite::SyncReport day_six = scene.sync(kStart + 6 * kDay);
  EXPECT_EQ(day_six.manifests_removed, 0u);
  EXPECT_TRUE(fs::exists(offsite::below(scene.offsite_folder(), forgotten)));
  // Meanwhile it is still restorable from the target.
  EXPECT_FALSE(OffsiteScene::manifests_in(scene.offsite_folder()).empty());

  const offsite::SyncReport day_seven = scene.sync(kStart + 60 + 7 * kDay);
  EXPECT_EQ(day_seven.manifests_removed, 1u);
  EXPECT_FALSE(fs::exists(offsite::below(scene.offsite_folder(), forgotten)));
  // Its objects that the second one does not use went with it; the rest stayed.
  auto second_read = read_manifest(second);
  ASSERT_TRUE(second_read);
  // Collected from the second manifest itself and not from the local store, where the first one's
  // objects still lie because only its manifest was deleted.
  std::set<std::string> still_used;
  for (const auto& file : second_read->files) {
    for (const auto& chunk : file.chunks) still_used.insert(offsite::object_relative(".cairnkeep-store", chunk.sha256));
  }
  const auto remaining = OffsiteScene::objects_in(scene.offsite_folder());
  // The comparison works both ways: no object of the second restore point may be lost, and none
  // that only the first one used may stay behind.
  EXPECT_EQ(std::set<std::string>(remaining.begin(), remaining.end()), still_used);
  EXPECT_EQ(day_seven.objects_removed, all_objects.size() - still_used.size());
  EXPECT_GT(day_seven.objects_removed, 0u);
  OffsiteScene::expect_every_manifest_whole(scene.offsite_folder(), scene.backup());
}

TEST(OffsiteSync, TheGracePeriodIsASetting) {
  OffsiteScene scene;
  const fs::path point = scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  // This was the only restore point, so the deletion has to work with no manifest left in the
  // backup folder as well.
  fs::remove(point);
  offsite::SyncOptions options;
  options.delete_after_days = 30;
  EXPECT_EQ(scene.sync(kStart + 60, options).manifests_removed, 0u);
  // Counted from the sync at kStart + 60 this is a minute short of 29 days, far past the default
  // of seven but still within the 30 set here.
  EXPECT_EQ(scene.sync(kStart + 29 * kDay, options).manifests_removed, 0u);
  EXPECT_EQ(scene.sync(kStart + 60 + 30 * kDay, options).manifests_removed, 1u);
}

TEST(OffsiteSync, AReplacedRestorePointIsKeptAsideUntilItsDeletion) {
  OffsiteScene scene;
  const fs::path latest = scene.back_up(/*replace_previous=*/true);
  ASSERT_FALSE(scene.sync().problem);
  const Tree before = scene.world_now();
  scene.play(21);
  // The same path must come back, or there would be a second restore point and no replaced one.
  ASSERT_EQ(scene.back_up(true), latest);
  const offsite::SyncReport report = scene.sync(kStart + 3600);
  EXPECT_FALSE(report.problem) << report.problem->message;
  // The two counts are separate: one old version set aside, one new version sent under the name.
  EXPECT_EQ(report.manifests_replaced, 1u);
  EXPECT_EQ(report.manifests_sent, 1u);

  const auto manifests = OffsiteScene::manifests_in(scene.offsite_folder());
  ASSERT_EQ(manifests.size(), 2u);
  const std::string relative = *offsite::relative_text(latest, scene.backup());
  const auto aside = std::find_if(manifests.begin(), manifests.end(),
                                  [](const std::string& name) { return name.find(" (replaced ") != name.npos; });
  ASSERT_NE(aside, manifests.end());
  // The new version under the name, the old one beside it: both restorable.
  EXPECT_EQ(scene.rebuilt(offsite::below(scene.offsite_folder(), relative)), scene.world_now());
  // The old version rebuilds the world from before the play session, so its objects must have
  // stayed on the target with it.
  EXPECT_EQ(scene.rebuilt(offsite::below(scene.offsite_folder(), *aside)), before);

  // The version set aside has its own grace period, which starts with the sync that replaced it at
  // kStart + 3600 and ends seven days after that.
  EXPECT_EQ(scene.sync(kStart + 3600 + 6 * kDay).manifests_removed, 0u);
  EXPECT_EQ(scene.sync(kStart + 3600 + 7 * kDay).manifests_removed, 1u);
  EXPECT_EQ(OffsiteScene::manifests_in(scene.offsite_folder()), std::vector<std::string>{relative});
  OffsiteScene::expect_every_manifest_whole(scene.offsite_folder(), scene.backup());
}

// What this backup folder never held (another computer's restore points, or
// all of them once the backup folder and its record were lost) is never
// deleted by a sync.
TEST(OffsiteSync, RestorePointsThisBackupFolderNeverHeldAreNeverDeleted) {
  OffsiteScene scene;
  scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  const auto on_target = OffsiteScene::relative_files(scene.offsite_folder());

  // With the record gone, the manifests on the target are ones this backup folder knows nothing
  // about, just like those of another computer.
  fs::remove_all(scene.backup());  // the whole backup folder, record and all
  scene.play(5);
  scene.back_up();
  // Each round continues from the record of the one before, so the later days give the unknown
  // manifests ample time to be taken for forgotten ones; day 8 is already past the default grace
  // period.
  for (const std::int64_t day : {0, 8, 30, 400}) {
    const offsite::SyncReport report = scene.sync(kStart + day * kDay + 60);
    EXPECT_EQ(report.manifests_removed, 0u) << "day " << day;
    EXPECT_EQ(report.objects_removed, 0u) << "day " << day;
  }
  const auto now = OffsiteScene::relative_files(scene.offsite_folder());
  for (const auto& name : on_target) EXPECT_TRUE(std::binary_search(now.begin(), now.end(), name)) << name;
}

TEST(OffsiteSync, AnObjectRemovedFromTheTargetIsSentAgainOnceTheListingIsRefreshed) {
  OffsiteScene scene;
  scene.back_up();
  ASSERT_FALSE(scene.sync().problem);
  const auto objects = OffsiteScene::objects_in(scene.offsite_folder());
  fs::remove(offsite::below(scene.offsite_folder(), objects.front()));

  // The record is trusted for a day; then the target is listed again.
  EXPECT_EQ(scene.sync(kStart + 3600).objects_sent, 0u);
  // Trust runs from the last listing, at kStart, and not from the last sync: had the sync an hour
  // in renewed it, this moment would still fall within the window and the target would not be
  // listed.
  const offsite::SyncReport next_day = scene.sync(kStart + offsite::kListingTrustSeconds + 60);
  EXPECT_TRUE(next_day.listed);
  EXPECT_EQ(next_day.objects_sent, 1u);
  EXPECT_EQ(OffsiteScene::objects_in(scene.offsite_folder()), objects);
}

TEST(OffsiteSync, ADamagedLocalObjectIsNeverSentAndHoldsItsManifestBack) {
  OffsiteScene scene;
  scene.back_up();
  auto objects = OffsiteScene::objects_in(scene.backup());
  const fs::path damaged = offsite::below(scene.backup(), objects.front());
  std::string bytes = test::read_file(damaged);
  // Flips bits in the middle byte and leaves the length as it was, so comparing sizes cannot
  // reveal the damage; only the content can.
  bytes[bytes.size() / 2] ^= 0x55;
  test::write_file(damaged, bytes);

  const offsite::SyncReport report = scene.sync();
  ASSERT_TRUE(report.problem);
  EXPECT_NE(report.problem->message.find(path_to_lossy_utf8(damaged)), std::string::npos) << report.problem->message;
  // The one manifest needs the damaged object, so it waits, while all the other objects are sent.
  // Once the object is whole they need not travel again.
  EXPECT_EQ(report.manifests_waiting, 1u);
  EXPECT_TRUE(OffsiteScene::manifests_in(scene.offsite_folder()).empty());
  const auto sent = OffsiteScene::objects_in(scene.offsite_folder());
  EXPECT_FALSE(std::binary_search(sent.begin(), sent.end(), objects.front()));
  EXPECT_EQ(sent.size(), objects.size() - 1);
}

TEST(OffsiteSync, AMissingTargetFolderIsReportedAndNeverCreated) {
  OffsiteScene scene;
  scene.back_up();
  fs::remove_all(scene.offsite_folder());
  auto target = scene.folder_target();
  // A folder that is not there ends the sync with an error before any report exists. Creating it
  // could put the copy on the wrong disk when the right one is not connected.
  const auto report = offsite::sync_offsite(scene.backup(), *target);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message, "the folder " + scene.offsite_name() + " is not there; is its disk connected?");
  EXPECT_FALSE(fs::exists(scene.offsite_folder()));
}

// A target that is the backup folder, lies inside it or holds it would
// copy the backups into themselves, or be read back as backups.
TEST(OffsiteSync, ATargetMustLieApartFromTheBackupFolder) {
  OffsiteScene scene;
  scene.back_up();
  const struct {
    fs::path target;
    const char* relation;
  } cases[] = {
      {scene.backup(), "is"},
      {scene.backup() / "copies", "lies inside"},
      {scene.root(), "holds"},
  };
  for (const auto& c : cases) {
    // The folder has to exist, or the sync would complain about a missing target and never come to
    // how the two folders lie.
    fs::create_directories(c.target);
    offsite::FolderTarget target(c.target, path_to_lossy_utf8(c.target));
    const auto report = offsite::sync_offsite(scene.backup(), target);
    ASSERT_FALSE(report) << c.relation;
    EXPECT_EQ(report.error().message, "the off-site folder " + path_to_lossy_utf8(c.target) + " " + c.relation +
                                          " the backup folder " + path_to_lossy_utf8(scene.backup()) +
                                          "; choose a folder of its own, best on another disk");
  }
  // A folder beside the backup folder under the same parent is accepted.
  EXPECT_TRUE(scene.folder_target()->check_apart_from(scene.backup()));
}

TEST(OffsiteSync, OneSyncAtATime) {
  OffsiteScene scene;
  scene.back_up();
  // Held until the test ends. The lock also keeps out a second sync from the same process, and
  // that sync gives up with an error at once instead of waiting.
  auto held = offsite::SyncLock::take(scene.backup());
  ASSERT_TRUE(held);
  auto target = scene.folder_target();
  const auto report = offsite::sync_offsite(scene.backup(), *target);
  ASSERT_FALSE(report);
  EXPECT_NE(report.error().message.find("another off-site sync of"), std::string::npos);
}

}  // namespace
}  // namespace ck

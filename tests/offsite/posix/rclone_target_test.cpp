// The off-site copy through rclone, with real parts: rclone's local backend
// and a real SFTP server (`rclone serve sftp` on 127.0.0.1 with a
// password), beside a plain folder target, then the faults: the server
// killed in the middle of a sync while a second thread keeps checking the
// server's folder, a wrong password, no server, a full disk behind the
// server, and no rclone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "offsite/download.hpp"
#include "offsite/offsite_state.hpp"
#include "offsite/rclone_program.hpp"
#include "offsite/verify_offsite.hpp"
#include "tests/offsite/offsite_scene.hpp"
#include "tests/offsite/posix/rclone_fixture.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using test::kDay;
using test::kStart;
using test::OffsiteScene;
using test::Tree;

// The server is started with this user and password, and the remotes that are meant to work are
// configured with the same pair.
constexpr const char* kUser = "cairnkeep";
constexpr const char* kPassword = "a long random password";

// Opens the remote with the state folder that belongs to the scene's backup folder. A failure is
// recorded with EXPECT and a null pointer returned, because ASSERT cannot be used in a function
// that returns a value. Opening does not look the remote up in rclone's configuration; an unknown
// one shows only when a sync runs.
std::unique_ptr<offsite::OffsiteTarget> rclone_target(const OffsiteScene& scene, const std::string& remote) {
  auto target = offsite::open_target({remote, std::nullopt}, offsite::state_folder(scene.backup()));
  EXPECT_TRUE(target) << (target ? "" : target.error().message);
  return target ? std::move(*target) : nullptr;
}

// Where the copy goes: a plain folder without rclone, rclone's local backend, or rclone talking to
// an SFTP server.
enum class Kind { Folder, RcloneLocal, Sftp };

class EveryTarget : public testing::TestWithParam<Kind> {};

// One life of an off-site copy on each kind of target: the first sync, one
// with nothing to send, a play session, a forgotten restore point deleted
// after its grace period, the local backup folder lost and pulled back,
// and a verification that reads every object.
TEST_P(EveryTarget, SyncDeleteLatePullAndVerify) {
  CK_REQUIRE_RCLONE();
  OffsiteScene scene;
  test::RcloneConfig config;
  // Declared after the configuration and before the target, so that on leaving the test the target
  // goes first, then the server is killed, and only then does the folder with the server's log and
  // cache disappear.
  std::unique_ptr<test::SftpServer> server;
  std::unique_ptr<offsite::OffsiteTarget> target;
  fs::path holder = scene.offsite_folder();  // where the target's files lie on this machine
  // Each case must leave target set and holder pointing at the folder where the files really land,
  // since the checks below read them from disk and not through the target.
  switch (GetParam()) {
    case Kind::Folder:
      target = scene.folder_target();
      break;
    case Kind::RcloneLocal:
      config.add_local("here");
      target = rclone_target(scene, "here:" + scene.offsite_name());
      break;
    case Kind::Sftp:
      server = std::make_unique<test::SftpServer>(scene.offsite_folder(), config.cache(), kUser, kPassword);
      ASSERT_TRUE(server->running());
      config.add_sftp("away", server->port(), kUser, kPassword);
      target = rclone_target(scene, "away:copies/cairnkeep");
      // The server's root is the off-site folder, so the remote path copies/cairnkeep lies below
      // it.
      holder = scene.offsite_folder() / "copies" / "cairnkeep";
      break;
  }
  ASSERT_TRUE(target);

  const fs::path first = scene.back_up();
  const offsite::SyncReport initial = scene.sync(*target);
  // The streamed message is evaluated only when the check fails, so reading through problem is
  // fine here although it is empty on success.
  ASSERT_FALSE(initial.problem) << initial.problem->message;
  EXPECT_EQ(initial.manifests_sent, 1u);
  EXPECT_EQ(OffsiteScene::objects_in(holder), OffsiteScene::objects_in(scene.backup()));
  EXPECT_EQ(OffsiteScene::manifests_in(holder), OffsiteScene::manifests_in(scene.backup()));
  // Forces a new listing, so that nothing to send is concluded from what the target holds and not
  // from the record of the first sync.
  offsite::SyncOptions refresh;
  refresh.refresh_listing = true;
  const offsite::SyncReport nothing = scene.sync(*target, kStart + 60, refresh);
  EXPECT_TRUE(nothing.listed);
  EXPECT_EQ(nothing.objects_sent + nothing.manifests_sent, 0u);
  EXPECT_FALSE(nothing.problem);

  scene.play(3);
  const fs::path second = scene.back_up();
  const Tree world = scene.world_now();
  const offsite::SyncReport session = scene.sync(*target, kStart + 120);
  EXPECT_FALSE(session.problem) << session.problem->message;
  EXPECT_EQ(session.manifests_sent, 1u);
  EXPECT_GT(session.objects_sent, 0u);
  // The play session rewrites 40,000 of the 300,000 bytes of one region file, so some objects are
  // new and the rest are shared with the first restore point. Sending as many as the backup holds
  // would mean the shared ones travelled again.
  EXPECT_LT(session.objects_sent, OffsiteScene::objects_in(scene.backup()).size());

  // Only the manifest is deleted, so the local store keeps the objects of the first restore point.
  // That is why manifests, and not objects, are compared with the backup folder after the
  // deletion.
  fs::remove(first);
  // This sync is the first to find the restore point gone, and the grace period runs from it: at
  // kStart + 180 nothing is removed, and exactly seven days later the manifest goes.
  EXPECT_EQ(scene.sync(*target, kStart + 180).manifests_removed, 0u);
  const offsite::SyncReport late = scene.sync(*target, kStart + 180 + 7 * kDay);
  EXPECT_FALSE(late.problem) << late.problem->message;
  EXPECT_EQ(late.manifests_removed, 1u);
  EXPECT_GT(late.objects_removed, 0u);
  EXPECT_EQ(OffsiteScene::manifests_in(holder), OffsiteScene::manifests_in(scene.backup()));
  OffsiteScene::expect_every_manifest_whole(holder, scene.backup());

  // From here on the target holds the only copy. The restore point has to come back under its old
  // path, and rebuilding it must give the world as it was noted after the play session.
  fs::remove_all(scene.backup());
  const auto pulled = offsite::pull_all(scene.backup(), *target);
  ASSERT_TRUE(pulled) << pulled.error().message;
  EXPECT_TRUE(pulled->problems.empty()) << pulled->problems.front().message;
  ASSERT_EQ(pulled->manifests.size(), 1u);
  EXPECT_EQ(pulled->manifests.front(), second);
  EXPECT_EQ(scene.rebuilt(second), world);

  const auto checked = offsite::verify_offsite(scene.backup(), *target, {.read_data = true});
  ASSERT_TRUE(checked) << checked.error().message;
  EXPECT_TRUE(checked->problems.empty()) << checked->problems.front();
  // Equal counts show that no object was passed over when the data was read.
  EXPECT_EQ(checked->objects_read, checked->objects);
}

// The function supplies the last part of each test's name; the names must differ and hold only
// letters, digits and underscores. The return after the switch serves values outside the
// enumeration.
INSTANTIATE_TEST_SUITE_P(Targets, EveryTarget, testing::Values(Kind::Folder, Kind::RcloneLocal, Kind::Sftp),
                         [](const testing::TestParamInfo<Kind>& info) {
                           switch (info.param) {
                             case Kind::Folder:
                               return std::string("Folder");
                             case Kind::RcloneLocal:
                               return std::string("RcloneLocal");
                             case Kind::Sftp:
                               return std::string("Sftp");
                           }
                           return std::string();
                         });

// A world big enough that a sync takes a moment over loopback SFTP.
void grow(OffsiteScene& scene) {
  // Adds 18,000,000 bytes in six files. Each file has a seed of its own, 50 to 55, so that no two
  // share content and collapse into the same objects.
  for (int i = 0; i < 6; ++i) {
    test::write_file(scene.world() / "region" / ("r.1." + std::to_string(i) + ".mca"),
                     test::random_text(3'000'000, 50 + static_cast<std::uint32_t>(i)));
  }
}

// The server killed while objects travel, with the server's folder checked
// all the while: no manifest is ever there without all its objects, whole.
// The next sync, to the server started again, completes the copy.
TEST(OffsiteFaults, TheServerKilledInTheMiddleOfASync) {
  CK_REQUIRE_RCLONE();
  OffsiteScene scene;
  grow(scene);
  // Two restore points, so that the cut can be judged by how many of the two manifests got
  // through.
  scene.back_up();
  scene.play(8);
  scene.back_up();
  test::RcloneConfig config;
  const fs::path holder = scene.offsite_folder() / "copies";
  auto server = std::make_unique<test::SftpServer>(scene.offsite_folder(), config.cache(), kUser, kPassword);
  ASSERT_TRUE(server->running());
  config.add_sftp("away", server->port(), kUser, kPassword);
  auto target = rclone_target(scene, "away:copies");

  std::atomic<bool> syncing{true};
  std::atomic<int> looks{0};
  // Looks at the server's folder on disk about every 5 ms while the sync runs on the main thread.
  // It reads the files directly, so it goes on working after the server has died.
  std::thread checker([&] {
    while (syncing.load()) {
      OffsiteScene::expect_every_manifest_whole(holder, scene.backup());
      ++looks;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread killer([&] {
    // Once some objects have arrived, and before the manifests.
    for (int i = 0; i < 3000 && OffsiteScene::objects_in(holder).size() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    server->kill();
  });
  // A connection lost on the way still yields a report, with the problem inside it; a target that
  // fails from the start yields an error instead, as the next test shows.
  const offsite::SyncReport cut = scene.sync(*target);
  // The killer is joined before server is assigned again below, because its thread uses that
  // pointer. The checker is stopped only after the sync has returned, so it covers the whole of
  // it.
  killer.join();
  syncing = false;
  checker.join();
  // Without a single look the checker would have proved nothing.
  EXPECT_GT(looks.load(), 0);
  ASSERT_TRUE(cut.problem);
  EXPECT_NE(cut.problem->message.find("away:copies cannot be reached (offline?)"), std::string::npos)
      << cut.problem->message;
  EXPECT_LT(cut.manifests_sent, 2u);
  OffsiteScene::expect_every_manifest_whole(holder, scene.backup());

  // The new server picks a free port again, which need not be the old one, so the remote is
  // configured anew and the target opened again.
  server = std::make_unique<test::SftpServer>(scene.offsite_folder(), config.cache(), kUser, kPassword);
  ASSERT_TRUE(server->running());
  config.add_sftp("away", server->port(), kUser, kPassword);  // the later section wins
  target = rclone_target(scene, "away:copies");
  const offsite::SyncReport next = scene.sync(*target, kStart + 60);
  EXPECT_FALSE(next.problem) << next.problem->message;
  // A sync that was cut leaves no record to rely on, so this one has to list the target although
  // only a minute has passed.
  EXPECT_TRUE(next.listed);
  EXPECT_EQ(OffsiteScene::objects_in(holder), OffsiteScene::objects_in(scene.backup()));
  EXPECT_EQ(OffsiteScene::manifests_in(holder), OffsiteScene::manifests_in(scene.backup()));
  OffsiteScene::expect_every_manifest_whole(holder, scene.backup());
  // Objects that had arrived whole before the cut were not sent again.
  EXPECT_LT(next.objects_sent, OffsiteScene::objects_in(scene.backup()).size());
}

TEST(OffsiteFaults, AWrongPasswordAndNoServerAreSaidInOurWords) {
  CK_REQUIRE_RCLONE();
  OffsiteScene scene;
  scene.back_up();
  test::RcloneConfig config;
  test::SftpServer server(scene.offsite_folder(), config.cache(), kUser, kPassword);
  ASSERT_TRUE(server.running());
  config.add_sftp("wrong", server.port(), kUser, "not the password");
  auto target = rclone_target(scene, "wrong:copies");
  // Called directly and not through the scene, whose sync records a test failure when it gets an
  // error in place of a report.
  const auto refused = offsite::sync_offsite(scene.backup(), *target);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with(
      "wrong:copies refused the credentials; check the remote with `rclone config`: "))
      << refused.error().message;
  EXPECT_EQ(refused.error().message.find(kPassword), std::string::npos);

  // The port of the server about to be killed: nothing answers there afterwards. The password is
  // the right one this time, so only the connection can fail.
  const int port = server.port();
  server.kill();
  config.add_sftp("gone", port, kUser, kPassword);
  target = rclone_target(scene, "gone:copies");
  const auto offline = offsite::sync_offsite(scene.backup(), *target);
  ASSERT_FALSE(offline);
  EXPECT_TRUE(offline.error().message.starts_with("gone:copies cannot be reached (offline?): "))
      << offline.error().message;

  // This remote is in no section of the configuration. It can still be opened, and the sync is
  // what reports it.
  target = rclone_target(scene, "nobody:copies");
  const auto unknown = offsite::sync_offsite(scene.backup(), *target);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "the rclone remote \"nobody\" is not configured; add it with `rclone config`");
}

// A small tmpfs behind the server (mounting needs root).
TEST(OffsiteFaults, ATargetThatFillsUp) {
  CK_REQUIRE_RCLONE();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  OffsiteScene scene;
  grow(scene);
  scene.back_up();
  const fs::path small = scene.root() / "small";
  fs::create_directories(small);
  // The world holds 18,000,000 bytes of added files against 4 MiB of space, so the objects cannot
  // all fit.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "tmpfs could not be mounted";
  // Created only once the mount has succeeded, and before the server, so it runs after the server
  // is killed and before the scene deletes its folder. MNT_DETACH takes the mount out of the tree
  // even if something still uses it.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  test::RcloneConfig config;
  test::SftpServer server(small, config.cache(), kUser, kPassword);
  ASSERT_TRUE(server.running());
  config.add_sftp("small", server.port(), kUser, kPassword);
  auto target = rclone_target(scene, "small:copies");
  const offsite::SyncReport full = scene.sync(*target);
  ASSERT_TRUE(full.problem);
  EXPECT_TRUE(full.problem->message.starts_with("small:copies is full: ")) << full.problem->message;
  // The manifest has to wait for all its objects, so on a full disk it is not sent at all.
  EXPECT_EQ(full.manifests_sent, 0u);
  OffsiteScene::expect_every_manifest_whole(small / "copies", scene.backup());
}

// Needs no rclone, so it does not skip without it. A path given by name is checked for existence,
// while without one PATH is searched; the two messages differ because the user has a different
// thing to mend.
TEST(OffsiteFaults, RcloneMissing) {
  const auto named = offsite::locate_rclone(fs::path("/nowhere/rclone"));
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().message,
            "rclone is missing: /nowhere/rclone does not exist; install rclone there or change offsite.rclone");
  test::ScopedEnvironment environment;
  environment.set("PATH", "/nowhere");
  // Unlike an unknown remote, a missing program is found when the target is opened.
  const auto on_path = offsite::open_target({"remote:copies", std::nullopt}, {});
  ASSERT_FALSE(on_path);
  EXPECT_EQ(on_path.error().message,
            "rclone is missing: it is not on PATH; install rclone (Debian: apt install rclone) or set offsite.rclone "
            "to its path");
}

}  // namespace
}  // namespace ck

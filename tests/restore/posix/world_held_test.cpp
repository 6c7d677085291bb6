// Restore and catalogue behaviour that needs POSIX facilities to set up: a
// second process holding the world's lock the way the game does, and file
// names that are not UTF-8.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restore/catalogue.hpp"
#include "restore/restore_world.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A child process that holds a write lock over the whole file, as the game
// holds session.lock, until it is killed.
class LockHolder {
 public:
  // Such locks do not conflict within one process, so a child has to take it. The child answers
  // with one byte through the pipe and the constructor waits for it, so on return the lock is held
  // or locked() is false.
  explicit LockHolder(const fs::path& file) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
      // Start and length stay zero, which together with SEEK_SET covers the whole file whatever
      // its size.
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      // F_SETLK fails at once when it cannot get the lock, so the parent is not left waiting for
      // an answer.
      const char status = (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
      if (write(ready[1], &status, 1) != 1) _exit(1);
      // pause returns after a handled signal; the loop keeps the child, and with it the lock,
      // until it is killed.
      for (;;) pause();
    }
    // While the parent kept its own write end open, read would never see the end of the pipe if
    // the child died without answering.
    close(ready[1]);
    char status = 'n';
    locked_ = pid_ > 0 && read(ready[0], &status, 1) == 1 && status == 'y';
    close(ready[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  [[nodiscard]] bool locked() const { return locked_; }
  void release() {
    // Lets the destructor run after an explicit release, and keeps kill from being called with -1,
    // which would address every process the caller may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // The lock goes when the process ends, so waiting for that means it is gone on return.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(RestoreWorldHeld, WorldHeldByAnotherProcessIsRefusedBeforeAnythingIsWritten) {
  test::TempDir root;
  const fs::path world = root / "game/saves/World";
  const fs::path backup = root / "backup";
  // A folder of its own for the restore point leaves `backup` uncreated, so its absence later
  // proves that no safety backup was made.
  const fs::path points = root / "points";
  test::copy_fixture("worlds/small", world);
  auto point = create_snapshot(world, points, false, true);
  ASSERT_TRUE(point) << point.error().message;
  test::write_file(world / "level.dat", "changed after the backup");
  const auto before = test::tree_contents(world);

  LockHolder holder(world / "session.lock");
  ASSERT_TRUE(holder.locked());
  const Status refused = restore_world(*point, world, backup);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "close this world in Minecraft before restoring a backup");
  EXPECT_EQ(test::tree_contents(world), before);
  EXPECT_FALSE(fs::exists(backup)) << "a safety backup was written";
  // A staging or aside folder would show up here beside the world.
  std::vector<fs::path> siblings;
  for (const auto& entry : fs::directory_iterator(world.parent_path())) siblings.push_back(entry.path());
  EXPECT_EQ(siblings, std::vector<fs::path>{world});

  // Once the game has let go, the same restore goes ahead.
  holder.release();
  const Status restored = restore_world(*point, world, backup);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(test::tree_contents(world), test::tree_contents(test::fixture_path("worlds/small")));
}

TEST(CataloguePosix, NamesThatAreNotUtf8AreLeftOut) {
  test::TempDir root;
  const fs::path game = root / "game";
  fs::create_directories(game / "saves" / "Good");
  fs::create_directories(game / "saves" / fs::path("bad\xff"));
  const fs::path backup = root / "backup";
  fs::create_directories(backup / game_id(game) / fs::path("also bad\xfe"));
  test::write_file(backup / game_id(game) / fs::path("also bad\xfe") / "x.ckp", "{}");

  const std::vector<fs::path> games = {game};
  const auto entries = build_catalogue(games, backup);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].world_name, "Good");
}

}  // namespace
}  // namespace ck

/*
 * Checks the lock between processes by forking children. A child is refused while the parent holds
 * the lock and gets it after the release, and a lock whose holder is killed becomes free.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_lock.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

// Runs `body` in a forked child and returns its exit code.
template <class Body>
int exit_code_of_child(Body body) {
  const pid_t pid = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing output buffers copied
  // from the parent.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileLockProcess, AnotherProcessWaitsForTheHolder) {
  test::TempDir dir;
  const auto lock_file = dir / "folder.lock";
  auto held = FileLock::acquire(lock_file);
  ASSERT_TRUE(held);

  // Exit codes: 0 for lock taken, 1 for busy, 2 for an error, so an error is not mistaken for a
  // busy lock.
  const auto try_in_child = [&] {
    auto attempt = FileLock::try_acquire(lock_file);
    if (!attempt) return 2;
    return attempt->has_value() ? 0 : 1;
  };
  EXPECT_EQ(exit_code_of_child(try_in_child), 1);
  held->release();
  EXPECT_EQ(exit_code_of_child(try_in_child), 0);
}

TEST(FileLockProcess, KilledHolderReleasesTheLock) {
  test::TempDir dir;
  const auto lock_file = dir / "folder.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto lock = FileLock::acquire(lock_file);
    // The byte tells the parent that the attempt is over and how it went, so the parent does not
    // test the lock too early.
    const char byte = lock ? 'y' : 'n';
    (void)::write(ready[1], &byte, 1);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child reports. The parent has closed its own write end, so a child that dies
  // early gives end of file, a result of 0, and not an endless wait.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');

  auto busy = FileLock::try_acquire(lock_file);
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->has_value());

  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // SIGKILL lets no destructor run, so the release has to come from the system. Waiting for the
  // child first makes sure it has really ended.
  auto free_now = FileLock::try_acquire(lock_file);
  ASSERT_TRUE(free_now);
  EXPECT_TRUE(free_now->has_value());
}

}  // namespace
}  // namespace ck

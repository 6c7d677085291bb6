// The world-in-use test against record locks taken directly with fcntl: an
// open-file-description lock held by a thread of this process, and a classic
// POSIX lock held by a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/world_lock.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

// A length of 0 reaches to the end of the file however far it grows, so (0, 0) is the whole file
// and (1, 10) is bytes 1 to 10. The empty initialiser leaves l_pid at 0, which the
// open-file-description commands require.
struct flock lock_request(short type, off_t start, off_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  return request;
}

#ifdef F_OFD_SETLK
// Holds an open-file-description lock from its own thread until released.
class ThreadHolder {
 public:
  // Returns only once the thread has left Starting, so holding() gives the final outcome of the
  // lock attempt right after construction.
  ThreadHolder(const fs::path& file, struct flock request) {
    thread_ = std::thread([this, file, request]() mutable {
      const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &request) == 0;
      std::unique_lock lock(mutex_);
      state_ = locked ? State::Holding : State::Failed;
      changed_.notify_all();
      // A failed attempt waits here too, so release() works the same way after either outcome.
      // Closing the descriptor afterwards is what drops the lock.
      changed_.wait(lock, [this] { return state_ == State::Releasing; });
      if (fd >= 0) ::close(fd);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Starting; });
  }
  ~ThreadHolder() { release(); }

  [[nodiscard]] bool holding() {
    const std::lock_guard lock(mutex_);
    return state_ == State::Holding;
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      state_ = State::Releasing;
    }
    changed_.notify_all();
    // The joinable check lets release() run twice, once from the test and again from the
    // destructor. After the join the descriptor is closed, so a query that follows cannot still
    // meet the lock.
    if (thread_.joinable()) thread_.join();
  }

 private:
  enum class State { Starting, Holding, Failed, Releasing };
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  std::thread thread_;
};

TEST(WorldLockPosix, SeesOpenFileDescriptionLocksOfThisProcess) {
  // Byte 0 decides the answer: a read lock that covers it counts as held, while a write lock on
  // bytes 1 to 10 leaves the world free.
  const struct {
    const char* name;
    struct flock request;
    WorldLockState expected;
  } cases[] = {
      {"write lock over the whole file", lock_request(F_WRLCK, 0, 0), WorldLockState::Held},
      {"write lock on byte 0", lock_request(F_WRLCK, 0, 1), WorldLockState::Held},
      {"read lock over the whole file", lock_request(F_RDLCK, 0, 0), WorldLockState::Held},
      {"write lock past byte 0", lock_request(F_WRLCK, 1, 10), WorldLockState::Free},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto lock_file = dir / "session.lock";
    test::write_file(lock_file, "\xE2\x98\x83");
    ThreadHolder holder(lock_file, c.request);
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(world_lock_state(lock_file), c.expected);
    // Still held after the query: the holder's lock is untouched.
    EXPECT_EQ(world_lock_state(lock_file), c.expected);
    holder.release();
    EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Free);
  }
}
#endif

// Classic POSIX locks belong to a process and never conflict within it, so the holder has to be a
// child process.
TEST(WorldLockPosix, SeesAPosixLockOfAChildProcess) {
  test::TempDir dir;
  const auto lock_file = dir / "session.lock";
  test::write_file(lock_file, "\xE2\x98\x83");
  // The child reports through ready whether it got the lock. Nothing is ever written to done: the
  // parent closes its write end, and the child's read then ends. The child must close its own copy
  // of that end first, or it would wait forever.
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    // The game's kind of lock: F_SETLK, write lock over the whole file.
    const int fd = ::open(lock_file.c_str(), O_RDWR);
    struct flock request = lock_request(F_WRLCK, 0, 0);
    // A failed open or lock is answered with 'n', so the parent fails on the answer instead of
    // waiting for one.
    const char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &request) == 0 ? 'y' : 'n';
    (void)::write(ready[1], &answer, 1);
    char ignored = 0;
    (void)::read(done[0], &ignored, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  // Asking repeatedly shows that no query takes the child's lock away or leaves one behind that
  // changes the next answer.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Held) << "query " << i;

  ::close(done[1]);
  int status = 0;
  // The child's lock goes when the child exits, so the last query must come after this wait.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Free);
}

// Opening a FIFO for reading normally blocks until a writer appears. No writer ever comes here, so
// a plain blocking open would hang the test.
TEST(WorldLockPosix, AFifoIsUnknownAndDoesNotBlock) {
  test::TempDir dir;
  const auto lock_file = dir / "session.lock";
  ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0);
  EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Unknown);
}

}  // namespace
}  // namespace ck

// Background priority on Linux: the calling thread alone gets nice 10, the
// idle scheduling policy and the idle I/O class; a thread that is already nicer keeps its value.
#include "platform/thread_priority.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace ck {
namespace {

#if defined(__linux__)

// The defaults differ from what the background test expects (nice 10, class 3), so a reading that
// was never taken cannot pass for a lowered one.
struct Priority {
  int nice = 0;
  long io = 0;
  int policy = 0;
};

// On Linux nice and I/O priority belong to a thread, so both are read by kernel thread id; the
// process id would answer for the main thread. The scheduler call gets 0, which means the calling
// thread.
Priority current_thread_priority() {
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  return {::getpriority(PRIO_PROCESS, thread), ::syscall(SYS_ioprio_get, 1, static_cast<long>(thread)),
          ::sched_getscheduler(0)};
}

constexpr long kIdleClass = 3;

TEST(BackgroundPriority, LowersOnlyTheCallingThread) {
  const Priority main_before = current_thread_priority();
  ASSERT_LT(main_before.nice, 10) << "the test runs niced already";
  Priority background;
  // An ASSERT in the lambda leaves only the lambda, so the checks after the join still run. The
  // join also makes reading background race-free.
  std::thread([&] {
    ASSERT_TRUE(enter_background_priority());
    background = current_thread_priority();
  }).join();
  EXPECT_EQ(background.nice, 10);
  // The I/O class sits above the low 13 bits: 3 << 13 is 24576, and shifting back gives 3.
  EXPECT_EQ(background.io >> 13, kIdleClass);
  EXPECT_EQ(background.policy, SCHED_IDLE);
  const Priority main_after = current_thread_priority();
  EXPECT_EQ(main_after.nice, main_before.nice);
  EXPECT_EQ(main_after.io, main_before.io);
  EXPECT_EQ(main_after.policy, main_before.policy);
}

TEST(BackgroundPriority, NeverRaisesANicerThread) {
  int nice_after = 0;
  std::thread([&] {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // Nice 15 is already weaker than 10. The short-lived thread takes the value with it, since
    // going back down may need privileges.
    ASSERT_EQ(::setpriority(PRIO_PROCESS, thread, 15), 0);
    ASSERT_TRUE(enter_background_priority());
    nice_after = ::getpriority(PRIO_PROCESS, thread);
  }).join();
  EXPECT_EQ(nice_after, 15);
}

#endif

}  // namespace
}  // namespace ck

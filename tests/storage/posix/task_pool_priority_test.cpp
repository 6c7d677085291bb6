// A background pool's workers run every task at background priority; a
// normal pool's at the priority of the thread that made it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "storage/task_pool.hpp"

namespace ck {
namespace {

#if defined(__linux__)

std::set<int> nice_values_of_tasks(WorkerPriority priority) {
  std::mutex mutex;
  std::set<int> values;
  {
    TaskPool pool(4, priority);
    for (int i = 0; i < 32; ++i) {
      pool.submit([&] {
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        const std::lock_guard lock(mutex);
        values.insert(nice);
      });
    }
  }
  return values;
}

TEST(TaskPoolPriority, BackgroundWorkersRunEveryTaskNiced) {
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  ASSERT_LT(own, 10);
  EXPECT_EQ(nice_values_of_tasks(WorkerPriority::Background), std::set<int>{10});
  EXPECT_EQ(nice_values_of_tasks(WorkerPriority::Normal), std::set<int>{own});
}

#endif

}  // namespace
}  // namespace ck

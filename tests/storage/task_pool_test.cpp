#include "storage/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace ck {
namespace {

// Holds the pool's only worker until released, so that the test decides
// what is queued before anything more runs.
class BlockedWorker {
 public:
  explicit BlockedWorker(TaskPool& pool) {
    pool.submit([this] {
      started_.set_value();
      release_.get_future().wait();
    });
    started_.get_future().wait();
  }
  void release() { release_.set_value(); }

 private:
  std::promise<void> started_;
  std::promise<void> release_;
};

TEST(TaskPool, RunsEveryTaskOnceFromManySubmitters) {
  constexpr int kSubmitters = 4;
  constexpr int kTasks = 2000;
  std::vector<std::atomic<int>> runs(kSubmitters * kTasks);
  {
    TaskPool pool(4);
    std::vector<std::thread> submitters;
    for (int s = 0; s < kSubmitters; ++s) {
      submitters.emplace_back([&pool, &runs, s] {
        for (int t = 0; t < kTasks; ++t) {
          const auto priority = t % 3 == 0 ? TaskPool::Priority::Urgent : TaskPool::Priority::Normal;
          pool.submit([&runs, index = s * kTasks + t] { runs[index].fetch_add(1); }, priority);
        }
      });
    }
    for (auto& submitter : submitters) submitter.join();
    pool.wait_idle();
    for (const auto& count : runs) ASSERT_EQ(count.load(), 1);
  }
}

TEST(TaskPool, WaitIdleWaitsForTasksThatTasksSubmit) {
  TaskPool pool(3);
  std::atomic<int> leaves{0};
  // A tree of depth 6 and fan-out 3: every inner task submits its children.
  std::function<void(int)> grow = [&](int depth) {
    if (depth == 0) {
      leaves.fetch_add(1);
      return;
    }
    for (int i = 0; i < 3; ++i) pool.submit([&grow, depth] { grow(depth - 1); });
  };
  pool.submit([&grow] { grow(6); });
  pool.wait_idle();
  EXPECT_EQ(leaves.load(), 729);
}

TEST(TaskPool, UrgentTasksRunBeforeNormalOnes) {
  TaskPool pool(1);
  BlockedWorker blocked(pool);
  std::mutex mutex;
  std::vector<char> order;
  const auto record = [&](char name) {
    return [&, name] {
      std::lock_guard lock(mutex);
      order.push_back(name);
    };
  };
  pool.submit(record('a'));
  pool.submit(record('b'));
  pool.submit(record('U'), TaskPool::Priority::Urgent);
  blocked.release();
  pool.wait_idle();
  EXPECT_EQ(order, (std::vector<char>{'U', 'a', 'b'}));
}

TEST(TaskPool, ACallerCanRunQueuedUrgentWorkItself) {
  TaskPool pool(1);
  BlockedWorker blocked(pool);
  std::thread::id ran_on;
  pool.submit([&ran_on] { ran_on = std::this_thread::get_id(); }, TaskPool::Priority::Urgent);
  pool.submit([] {});  // normal work is left to the workers
  EXPECT_TRUE(pool.run_urgent_task());
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(pool.run_urgent_task());
  blocked.release();
  pool.wait_idle();
}

TEST(TaskPool, DestructionFinishesQueuedWork) {
  std::atomic<int> done{0};
  {
    TaskPool pool(2);
    for (int i = 0; i < 100; ++i) pool.submit([&done] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 100);
}

}  // namespace
}  // namespace ck

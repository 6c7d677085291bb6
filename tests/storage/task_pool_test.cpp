#include "storage/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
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

// wait_idle from inside tasks: every worker of the pool waits in it while the
// work they wait for is still queued, so the waiters run it themselves; each
// returns once everything but the waiting tasks is done. Bounded, so that a
// pool that hangs fails the test instead of stalling the suite.
TEST(TaskPool, WaitIdleFromInsideTasksRunsTheWorkItWaitsFor) {
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    auto pool = std::make_unique<TaskPool>(threads);
    std::atomic<int> done{0};
    std::atomic<int> seen_by_waiters{0};
    std::promise<void> finished;
    std::thread outside([&] {
      for (unsigned waiter = 0; waiter < threads; ++waiter) {
        pool->submit([&] {
          for (int i = 0; i < 50; ++i) pool->submit([&done] { done.fetch_add(1); });
          pool->wait_idle();
          // Every leaf the waiters queued has run by now: the waiters are all
          // that is left, and they do not wait for each other.
          if (done.load() >= 50) seen_by_waiters.fetch_add(1);
        });
      }
      pool->wait_idle();
      finished.set_value();
    });
    const bool ended = finished.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) {
      outside.detach();
      (void)pool.release();  // hung: left as it is, the test has failed
      FAIL() << "wait_idle inside a task hangs";
    }
    outside.join();
    EXPECT_EQ(done.load(), static_cast<int>(50 * threads));
    EXPECT_EQ(seen_by_waiters.load(), static_cast<int>(threads));
  }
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

#include "storage/task_pool.hpp"

#include "platform/thread_priority.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace ck {
namespace {

// The pool whose task the calling thread runs, and how many of its tasks
// (nested: a task that runs queued work itself), for wait_idle to tell a
// call from inside a task.
struct RunningTasks {
  const TaskPool* pool = nullptr;
  std::size_t depth = 0;
  std::size_t waiting = 0;  // of those, the ones counted as waiting in wait_idle
};
thread_local RunningTasks running_tasks;

}  // namespace

unsigned TaskPool::default_thread_count() {
#if defined(__linux__)
  // The cores this process may run on (taskset, a container's limit), not
  // every core of the machine: more threads than that only take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

TaskPool::TaskPool(unsigned threads, WorkerPriority worker_priority) {
  if (threads == 0) threads = default_thread_count();
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    workers_.emplace_back([this, worker_priority] {
      // Refused: the work runs all the same, only at normal priority.
      if (worker_priority == WorkerPriority::Background) (void)enter_background_priority();
      work();
    });
  }
}

TaskPool::~TaskPool() {
  wait_idle();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  task_ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::submit(std::function<void()> task, Priority priority) {
  bool waiters_inside = false;
  {
    std::lock_guard lock(mutex_);
    ++unfinished_;
    (priority == Priority::Urgent ? urgent_ : normal_).push_back(std::move(task));
    waiters_inside = waiting_tasks_ > 0;
  }
  task_ready_.notify_one();
  // A task waiting in wait_idle runs queued work itself.
  if (waiters_inside) idle_.notify_all();
}

bool TaskPool::run_urgent_task() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (urgent_.empty()) return false;
    task = std::move(urgent_.front());
    urgent_.pop_front();
  }
  run(task);
  return true;
}

void TaskPool::run(std::function<void()>& task) {
  const RunningTasks outer = running_tasks;
  running_tasks = {this, outer.pool == this ? outer.depth + 1 : 1, outer.pool == this ? outer.waiting : 0};
  task();
  running_tasks = outer;
  finish_one();
}

void TaskPool::wait_idle() {
  if (running_tasks.pool == this) return wait_idle_inside_task();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return unfinished_ == 0; });
}

void TaskPool::wait_idle_inside_task() {
  // The tasks of this thread that an outer wait_idle counts already stay
  // counted once.
  const std::size_t mine = running_tasks.depth - running_tasks.waiting;
  const std::size_t counted_before = running_tasks.waiting;
  running_tasks.waiting = running_tasks.depth;
  std::unique_lock lock(mutex_);
  waiting_tasks_ += mine;
  idle_.notify_all();  // other waiters may be done now that these count as waiting
  while (unfinished_ != waiting_tasks_) {
    std::function<void()> task;
    if (take_task(task)) {
      lock.unlock();
      run(task);
      lock.lock();
      continue;
    }
    idle_.wait(lock);
  }
  waiting_tasks_ -= mine;
  running_tasks.waiting = counted_before;
}

bool TaskPool::take_task(std::function<void()>& task) {
  std::deque<std::function<void()>>& queue = !urgent_.empty() ? urgent_ : normal_;
  if (queue.empty()) return false;
  task = std::move(queue.front());
  queue.pop_front();
  return true;
}

void TaskPool::finish_one() {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    --unfinished_;
    // Waiters inside tasks wait for fewer than all tasks to finish.
    wake = unfinished_ == 0 || waiting_tasks_ > 0;
  }
  if (wake) idle_.notify_all();
}

void TaskPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      task_ready_.wait(lock, [this] { return stopping_ || !urgent_.empty() || !normal_.empty(); });
      if (!take_task(task)) return;  // stopping and nothing left
    }
    run(task);
  }
}

}  // namespace ck

#include "storage/task_pool.hpp"

#include "platform/thread_priority.hpp"

namespace ck {

unsigned TaskPool::default_thread_count() {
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
  {
    std::lock_guard lock(mutex_);
    ++unfinished_;
    (priority == Priority::Urgent ? urgent_ : normal_).push_back(std::move(task));
  }
  task_ready_.notify_one();
}

bool TaskPool::run_urgent_task() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (urgent_.empty()) return false;
    task = std::move(urgent_.front());
    urgent_.pop_front();
  }
  task();
  finish_one();
  return true;
}

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return unfinished_ == 0; });
}

void TaskPool::finish_one() {
  bool now_idle = false;
  {
    std::lock_guard lock(mutex_);
    now_idle = --unfinished_ == 0;
  }
  if (now_idle) idle_.notify_all();
}

void TaskPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      task_ready_.wait(lock, [this] { return stopping_ || !urgent_.empty() || !normal_.empty(); });
      if (!urgent_.empty()) {
        task = std::move(urgent_.front());
        urgent_.pop_front();
      } else if (!normal_.empty()) {
        task = std::move(normal_.front());
        normal_.pop_front();
      } else {
        return;  // stopping and nothing left
      }
    }
    task();
    finish_one();
  }
}

}  // namespace ck

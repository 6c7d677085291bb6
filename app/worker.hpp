// Worker<T>: one background thread that produces one T, delivered over a
// one-shot channel that the user-interface thread polls without blocking.
//
// start() runs the body on a new thread and sends what it returns. A body
// that throws ends the thread without a result, which poll() reports as
// ClosedWithoutResult (the "stopped unexpectedly" case). A thread that cannot
// be started ends the program with "failed to spawn thread".
//
// poll() joins the thread once the channel says it is finishing, so a frame
// never waits for work, only for a thread that is past its last statement.
// The destructor joins a thread that is still running (safe default: no
// worker outlives what it was given); detach() is for leaving the program
// while one still runs.
//
// A Worker is owned by one thread at a time (it may be handed to another
// worker, as the monitor is handed to the restore worker).
#pragma once

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/fatal.hpp"
#include "app/one_shot.hpp"

namespace ck::app {

inline constexpr const char* kFailedToSpawnThread = "failed to spawn thread";

// Starts a thread; a failure to start one is fatal.
template <class Body>
[[nodiscard]] std::thread spawn_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    fatal_error(kFailedToSpawnThread);
  }
}

template <class T>
class Worker {
 public:
  template <class Body>
  [[nodiscard]] static Worker start(Body body) {
    auto [sender, receiver] = make_one_shot<T>();
    std::thread thread = spawn_thread([body = std::move(body), sender = std::move(sender)]() mutable {
      try {
        std::move(sender).send(body());
      } catch (...) {
        // The channel closes without a result when the sender goes.
      }
      // Leaves the capture (and the sender) to the lambda's destruction.
    });
    return Worker(std::move(thread), std::move(receiver));
  }

  Worker(Worker&&) noexcept = default;
  Worker& operator=(Worker&& other) noexcept {
    if (this != &other) {
      join();
      thread_ = std::move(other.thread_);
      receiver_ = std::move(other.receiver_);
    }
    return *this;
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { join(); }

  // Pending while the body runs; then its value once, or ClosedWithoutResult.
  [[nodiscard]] Polled<T> poll() {
    Polled<T> polled = receiver_.poll();
    if (!std::holds_alternative<Pending>(polled)) join();
    return polled;
  }

  // True once the body has ended (its result, if any, waits in the channel).
  [[nodiscard]] bool finished() const { return receiver_.sender_finished(); }

  // Blocks until the thread has ended, then gives its result.
  [[nodiscard]] std::optional<T> wait() {
    join();
    Polled<T> polled = receiver_.poll();
    if (auto* value = std::get_if<T>(&polled)) return std::move(*value);
    return std::nullopt;
  }

  // Lets the thread run on unowned; only for leaving the program.
  void detach() {
    if (thread_.joinable()) thread_.detach();
  }

 private:
  Worker(std::thread thread, OneShotReceiver<T> receiver)
      : thread_(std::move(thread)), receiver_(std::move(receiver)) {}
  void join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  std::thread thread_;
  OneShotReceiver<T> receiver_;
};

}  // namespace ck::app

// A one-shot channel: one worker sends at most one value, the user-interface
// thread polls for it without ever blocking.
//
// make_one_shot<T>() returns the two ends. The sending end is moved into the
// worker; sending consumes it. Destroying a sender that never sent closes
// the channel, so the receiver can tell "no result yet" from "the worker
// ended without a result" (an exception, a forgotten send).
//
// Each end belongs to one thread at a time; the two ends may live on
// different threads.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace ck::app {

namespace detail {
template <class T>
struct OneShotSlot {
  std::mutex mutex;
  std::optional<T> value;
  bool closed = false;  // the sender is gone, with or without a value
};
}  // namespace detail

template <class T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<detail::OneShotSlot<T>> slot) : slot_(std::move(slot)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) = delete;
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { close(); }

  // Delivers the value and closes the channel.
  void send(T value) && {
    if (!slot_) return;
    {
      const std::lock_guard lock(slot_->mutex);
      slot_->value = std::move(value);
    }
    close();
  }

 private:
  void close() {
    if (!slot_) return;
    {
      const std::lock_guard lock(slot_->mutex);
      slot_->closed = true;
    }
    slot_.reset();
  }
  std::shared_ptr<detail::OneShotSlot<T>> slot_;
};

// What a poll found.
struct Pending {};
struct ClosedWithoutResult {};
template <class T>
using Polled = std::variant<Pending, T, ClosedWithoutResult>;

template <class T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotSlot<T>> slot) : slot_(std::move(slot)) {}

  // Never blocks for longer than the sender's own hand-over. Once it has
  // returned a value or ClosedWithoutResult, later polls return
  // ClosedWithoutResult.
  [[nodiscard]] Polled<T> poll() {
    const std::lock_guard lock(slot_->mutex);
    if (slot_->value) {
      T value = std::move(*slot_->value);
      slot_->value.reset();
      return Polled<T>(std::in_place_index<1>, std::move(value));
    }
    if (slot_->closed) return ClosedWithoutResult{};
    return Pending{};
  }

  // True once the sender is gone (sent or not): the worker has reached its end.
  [[nodiscard]] bool sender_finished() const {
    const std::lock_guard lock(slot_->mutex);
    return slot_->closed;
  }

 private:
  std::shared_ptr<detail::OneShotSlot<T>> slot_;
};

template <class T>
[[nodiscard]] std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto slot = std::make_shared<detail::OneShotSlot<T>>();
  return {OneShotSender<T>(slot), OneShotReceiver<T>(slot)};
}

}  // namespace ck::app

// The one-shot channel and the worker built on it: one value, or "closed
// without a result" when the worker ends without sending.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/worker.hpp"

namespace ck::app {
namespace {

// Takes the channel and the worker through their whole lives, where a poll gives Pending, the
// value, or ClosedWithoutResult. The channel tests hold both ends on one thread, so the answer to
// each poll is fixed. The worker tests race a real thread: right after start a poll may still give
// Pending, so poll_until_done yields and polls again until another answer comes, with no time
// limit of its own.
template <class T>
Polled<T> poll_until_done(Worker<T>& worker) {
  for (;;) {
    Polled<T> polled = worker.poll();
    if (!std::holds_alternative<Pending>(polled)) return polled;
    std::this_thread::yield();
  }
}

TEST(OneShot, DeliversOneValueThenReportsClosed) {
  auto [sender, receiver] = make_one_shot<std::string>();
  EXPECT_TRUE(std::holds_alternative<Pending>(receiver.poll()));
  std::move(sender).send("done");
  auto first = receiver.poll();
  ASSERT_TRUE(std::holds_alternative<std::string>(first));
  EXPECT_EQ(std::get<std::string>(first), "done");
  // The first poll took the value out, so the spent channel now reads as closed.
  EXPECT_TRUE(std::holds_alternative<ClosedWithoutResult>(receiver.poll()));
}

TEST(OneShot, ASenderDroppedWithoutSendingClosesTheChannel) {
  auto [sender, receiver] = make_one_shot<int>();
  { auto gone = std::move(sender); }
  EXPECT_TRUE(receiver.sender_finished());
  EXPECT_TRUE(std::holds_alternative<ClosedWithoutResult>(receiver.poll()));
}

TEST(Worker, SendsWhatTheBodyReturns) {
  auto worker = Worker<int>::start([] { return 42; });
  auto polled = poll_until_done(worker);
  ASSERT_TRUE(std::holds_alternative<int>(polled));
  EXPECT_EQ(std::get<int>(polled), 42);
  EXPECT_TRUE(worker.finished());
}

TEST(Worker, ABodyThatThrowsEndsWithoutAResult) {
  // The return type is spelled out because a body that only throws would deduce void.
  auto worker = Worker<int>::start([]() -> int { throw std::runtime_error("lost"); });
  EXPECT_TRUE(std::holds_alternative<ClosedWithoutResult>(poll_until_done(worker)));
}

TEST(Worker, WaitBlocksForTheResult) {
  auto worker = Worker<int>::start([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 7;
  });
  EXPECT_EQ(worker.wait(), 7);
}

}  // namespace
}  // namespace ck::app

// The idle rule of the window shells: when a frame is due and how long the
// loop may sleep, driven by a clock of our own.
#include "app/shell/frame_pacer.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace ck::app {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// The pacer and its clock; draw() is one turn of a shell's loop that draws.
class Paced {
 public:
  Clock::time_point now{std::chrono::hours(1)};
  FramePacer pacer{now};

  bool due() const { return pacer.frame_due(now); }
  std::chrono::milliseconds wait() const { return pacer.wait(now); }
  bool draw() { return pacer.frame_started(now); }
  // Frames drawn in the next `span`, sleeping as long as the pacer allows;
  // `drawn` runs after each frame, as the application's frame would.
  template <typename Drawn>
  int frames_over(std::chrono::milliseconds span, Drawn drawn) {
    const Clock::time_point end = now + span;
    int frames = 0;
    for (;;) {
      const Clock::time_point next = now + wait();
      if (next >= end) break;
      now = next;
      if (!due()) continue;
      draw();
      drawn();
      ++frames;
    }
    now = end;
    return frames;
  }
  int frames_over(std::chrono::milliseconds span) {
    return frames_over(span, [] {});
  }
};

TEST(FramePacer, AtRestNoFrameComesAndTheLoopStillLooksRoundOnceASecond) {
  Paced paced;
  ASSERT_TRUE(paced.due());  // the first frame comes at once
  paced.draw();
  paced.now += 1s;  // well past the start-up burst
  paced.draw();
  EXPECT_FALSE(paced.due());
  EXPECT_EQ(paced.wait(), FramePacer::kLongestWait);
  EXPECT_EQ(paced.frames_over(10s), 0);
}

TEST(FramePacer, InputGivesAFrameAtOnceThenAboutSixtyASecondFor300Milliseconds) {
  Paced paced;
  paced.now += 2s;
  paced.draw();
  paced.now += 5s;
  paced.pacer.input(paced.now);
  EXPECT_TRUE(paced.due());
  EXPECT_EQ(paced.wait(), 0ms);
  paced.draw();
  // Frames 16 ms apart through the 300 ms, then the one past the burst's end.
  EXPECT_EQ(paced.frames_over(300ms), 300 / 16);
  EXPECT_EQ(paced.frames_over(2s), 1);
  EXPECT_EQ(paced.frames_over(5s), 0);
}

TEST(FramePacer, FurtherInputStretchesTheBurst) {
  Paced paced;
  paced.now += 2s;
  paced.draw();
  paced.pacer.input(paced.now);
  paced.draw();
  paced.frames_over(200ms);
  paced.pacer.input(paced.now);
  paced.draw();
  EXPECT_GE(paced.frames_over(290ms), 290 / 16 - 1);
  EXPECT_LE(paced.frames_over(5s), 2);
}

TEST(FramePacer, AWakeUpDrawsOneFrameWithoutABurst) {
  Paced paced;
  paced.now += 2s;
  paced.draw();
  paced.pacer.wake();
  EXPECT_TRUE(paced.due());
  paced.draw();
  EXPECT_EQ(paced.frames_over(5s), 0);
}

TEST(FramePacer, ARepaintRequestIsKeptAndTheEarlierOfTwoWins) {
  Paced paced;
  paced.now += 2s;
  paced.draw();
  // Asked for during the frame (after frame_started): counts for the next one.
  paced.pacer.repaint_after(paced.now, 1000ms);
  paced.pacer.repaint_after(paced.now, 100ms);
  paced.pacer.repaint_after(paced.now, 500ms);
  EXPECT_EQ(paced.wait(), 100ms);
  paced.now += 99ms;
  EXPECT_FALSE(paced.due());
  paced.now += 1ms;
  EXPECT_TRUE(paced.due());
  paced.draw();
  // Drawn: the request is spent.
  EXPECT_EQ(paced.frames_over(5s), 0);
}

TEST(FramePacer, AtTheDashboardsPaceOfOneRepaintASecondItDrawsOneFrameASecond) {
  Paced paced;
  paced.now += 2s;
  const int frames = paced.frames_over(10s, [&paced] { paced.pacer.repaint_after(paced.now, 1000ms); });
  EXPECT_EQ(frames, 10);
}

TEST(FramePacer, OnlyFramesThatARepaintDeadlineAloneAskedForAreAtRest) {
  Paced paced;
  EXPECT_FALSE(paced.draw());  // the first frame
  paced.now += 1s;
  paced.pacer.repaint_after(paced.now, 10ms);
  paced.now += 10ms;
  EXPECT_TRUE(paced.draw());
  paced.pacer.wake();  // a size, focus or paint change: the whole picture again
  EXPECT_FALSE(paced.draw());
  paced.pacer.input(paced.now);
  EXPECT_FALSE(paced.draw());
  paced.now += 100ms;
  paced.pacer.repaint_after(paced.now, 0ms);
  EXPECT_FALSE(paced.draw());  // still in the burst after input
  paced.now += 300ms;
  EXPECT_TRUE(paced.draw());  // the frame past the burst's end
}

TEST(FramePacer, NeverAsksForAZeroWaitWhenNothingIsDue) {
  Paced paced;
  paced.now += 2s;
  paced.draw();
  paced.pacer.repaint_after(paced.now, 1ms);
  paced.now += std::chrono::microseconds(300);  // a deadline less than 1 ms away
  EXPECT_FALSE(paced.due());
  EXPECT_EQ(paced.wait(), 1ms);
}

}  // namespace
}  // namespace ck::app

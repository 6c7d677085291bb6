// When the window shell draws the next frame: the idle rule shared by every
// shell, apart from any window system so that it can be tested alone.
//
// A frame is due at once after input, a wake-up (size, focus, activation,
// paint) or a close request; at a repaint deadline the frame asked for; and
// about 60 times a second for 300 ms after the last input, plus one frame
// past the end of that burst (Dear ImGui needs frames to see a click's
// release and to settle hover). Otherwise the loop sleeps: never longer
// than a second, and waking without anything due draws nothing.
//
// The shell calls frame_started() just before it runs the frame, so that a
// repaint the frame asks for counts towards the next one; it tells whether
// the frame is one at rest. Single-threaded:
// the user-interface thread that owns the shell.
#pragma once

#include <chrono>

namespace ck::app {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kActiveAfterInput{300};
  static constexpr std::chrono::milliseconds kActiveFrameInterval{16};
  static constexpr std::chrono::milliseconds kLongestWait{1000};

  // The first frames come at once, as after input.
  explicit FramePacer(Clock::time_point now);

  // Input: a frame now and the burst of frames after it.
  void input(Clock::time_point now);
  // A size, focus, activation or paint change: one frame now.
  void wake();
  // The next frame comes within `delay` of `now` (an earlier request stands).
  void repaint_after(Clock::time_point now, std::chrono::milliseconds delay);

  [[nodiscard]] bool frame_due(Clock::time_point now) const;
  // How long the loop may sleep before it must look again; zero when a
  // frame is due.
  [[nodiscard]] std::chrono::milliseconds wait(Clock::time_point now) const;

  // Starts a frame. True for a frame at rest: one that only a repaint
  // deadline asked for, with no input burst under way and no wake-up, so
  // that the picture on screen is still whole and only what changed needs
  // drawing.
  bool frame_started(Clock::time_point now);

 private:
  [[nodiscard]] bool in_burst() const { return last_frame_ < active_until_; }

  bool woken_ = true;
  Clock::time_point active_until_;
  Clock::time_point last_frame_{};
  Clock::time_point repaint_at_ = Clock::time_point::max();
};

}  // namespace ck::app

#include "app/shell/frame_pacer.hpp"

#include <algorithm>

namespace ck::app {

FramePacer::FramePacer(Clock::time_point now) : active_until_(now + kActiveAfterInput) {}

void FramePacer::input(Clock::time_point now) {
  woken_ = true;
  active_until_ = std::max(active_until_, now + kActiveAfterInput);
}

void FramePacer::wake() {
  woken_ = true;
}

void FramePacer::repaint_after(Clock::time_point now, std::chrono::milliseconds delay) {
  repaint_at_ = std::min(repaint_at_, now + delay);
}

bool FramePacer::frame_due(Clock::time_point now) const {
  if (woken_ || now >= repaint_at_) return true;
  // Through the burst after input, and one frame past its end.
  return in_burst() && now >= last_frame_ + kActiveFrameInterval;
}

std::chrono::milliseconds FramePacer::wait(Clock::time_point now) const {
  if (frame_due(now)) return std::chrono::milliseconds::zero();
  Clock::time_point next = std::min(repaint_at_, now + kLongestWait);
  if (in_burst()) next = std::min(next, last_frame_ + kActiveFrameInterval);
  // Rounded up, so that the loop does not wake a moment early and spin.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
  return std::max(wait, std::chrono::milliseconds(1));
}

bool FramePacer::frame_started(Clock::time_point now) {
  const bool at_rest = !woken_ && now >= active_until_;
  woken_ = false;
  repaint_at_ = Clock::time_point::max();
  last_frame_ = now;
  return at_rest;
}

}  // namespace ck::app

// What the window shell tells the application's frame and what the frame
// answers: the one contract between the per-frame update and the shell.
#pragma once

namespace ck::app {

struct FrameInput {
  bool close_requested = false;  // the user closed the window since the last frame
};

enum class FrameOutcome { KeepOpen, Close };

}  // namespace ck::app

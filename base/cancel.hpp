// CancelFlag: the name extraction and restore use for the stop flag
// (base/stop_flag.hpp): one kind of request to give up at the next safe
// point, whoever asks and whatever runs. The operation checks it between
// units of work and, when it is set, cleans up what it made and fails with
// its own "interrupted" message; a flag set after the operation's last safe
// point changes nothing.
//
// Thread-safe: set from any thread (a signal-handling thread, the user
// interface), read by the workers.
#pragma once

#include "base/stop_flag.hpp"

namespace ck {

using CancelFlag = StopFlag;

// True when a flag is given and set.
[[nodiscard]] inline bool cancel_requested(const CancelFlag* flag) {
  return stop_requested(flag);
}

}  // namespace ck

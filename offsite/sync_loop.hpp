// The cadence of off-site syncs while a monitor runs, for the dashboard's
// sync worker and for `cairnkeep-cli monitor`: a pass, then a wait of
// `wait_rounds` rounds of `round`, cut short by the stop flag or by the wake
// flag (read and cleared in one step: it is set after each new restore
// point and by "Sync now"). A pass that left something to send waits twice
// as long as the one before it, up to `longest_wait_rounds`, until a pass
// leaves nothing. The flags are looked at every 50 ms at most, so a wake
// never waits for a round.
//
// Runs on the calling thread until the stop flag is set.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "base/stop_flag.hpp"

namespace ck::offsite {

struct SyncCadence {
  int wait_rounds = 60;
  int longest_wait_rounds = 15 * 60;
  std::chrono::milliseconds round{1000};
};

// `pass` runs one sync and says whether something was left to send.
void run_sync_loop(const std::function<bool()>& pass, const SyncCadence& cadence, std::atomic<bool>& wake,
                   const StopFlag& stop);

}  // namespace ck::offsite

#include "offsite/sync_loop.hpp"

#include <algorithm>

namespace ck::offsite {

void run_sync_loop(const std::function<bool()>& pass, const SyncCadence& cadence, std::atomic<bool>& wake,
                   const StopFlag& stop) {
  int failures = 0;
  while (!stop.is_set()) {
    const bool left = pass();
    if (stop.is_set()) break;
    failures = left ? std::min(failures + 1, 30) : 0;
    int rounds = cadence.wait_rounds;
    for (int doubled = 1; doubled < failures && rounds < cadence.longest_wait_rounds; ++doubled) rounds *= 2;
    rounds = std::min(rounds, std::max(cadence.longest_wait_rounds, cadence.wait_rounds));
    const auto step = std::min(cadence.round, std::chrono::milliseconds(50));
    const auto until = std::chrono::steady_clock::now() + rounds * cadence.round;
    while (std::chrono::steady_clock::now() < until) {
      if (stop.is_set() || wake.exchange(false)) break;
      stop.wait_for(step);
    }
  }
}

}  // namespace ck::offsite

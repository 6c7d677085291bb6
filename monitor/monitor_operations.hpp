// The monitor's storage operations wired to the real snapshot store, legacy
// conversion and consolidation. Kept apart from the loop so that tests of the
// loop link without the storage code.
#pragma once

#include "monitor/monitor.hpp"

namespace ck {

// create_snapshot: replaces the previous restore point when the style is
// Overwrite, never forces a dated name, and runs at background CPU and I/O
// priority (the calling thread too, for good: it is the monitor's own);
// convert_legacy and consolidate run over the whole backup folder. All three
// heed `stop` (the monitor's own flag): a backup or maintenance pass under
// way ends within a chunk. A backup reports its progress to the progress it
// is given and leaves out the lock file of a world the game holds.
[[nodiscard]] MonitorOperations default_monitor_operations(std::shared_ptr<const StopFlag> stop = nullptr);

}  // namespace ck

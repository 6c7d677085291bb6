// The monitor's storage operations wired to the real snapshot store, legacy
// conversion and consolidation. Kept apart from the loop so that tests of the
// loop link without the storage code.
#pragma once

#include "monitor/monitor.hpp"

namespace ck {

// create_snapshot: replaces the previous restore point when the style is
// Overwrite, never forces a dated name, and runs at background CPU and I/O
// priority (the calling thread too, for good: it is the monitor's own); convert_legacy and consolidate run
// over the whole backup folder.
[[nodiscard]] MonitorOperations default_monitor_operations();

}  // namespace ck

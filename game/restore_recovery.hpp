// Putting things right after a restore that was killed (a crash, a power
// cut, SIGKILL) between its steps. Such a restore leaves, beside the world:
//   - its aside folder `.<name>.before-restore-<count>` (the old world) and,
//     when it died between its two renames, no folder `<name>` at all;
//   - its staging folder `.<name>.restore-<count>` (half extracted, or
//     extracted and never swapped in);
//   - its lock file `.<name>.restore-<count>.lock`, which a running restore
//     holds (game/restore_work_folders.hpp).
// Recovery, for each such folder of a restore that no longer runs (its lock
// is free or gone):
//   - an aside folder whose world folder is missing is renamed back to the
//     world's name ("Recovered {} from an interrupted restore"); an aside
//     folder whose world is missing is never deleted;
//   - an aside folder beside a file (not a folder) of the world's name stays;
//   - an aside folder beside a world folder that is there is the old world of a
//     restore that finished its swap (its safety backup was written first):
//     it is removed ("Removed {} left by an interrupted restore"), as that
//     restore would have done;
//   - a staging folder is removed, logged the same way.
// A folder whose restore still runs is left alone. A lock file with neither
// folder beside it, and a backup's lock file (game/world_activity.hpp), is
// removed once it is free and a minute old (younger, it may be one whose
// holder is just starting). Failures are logged
// ("ERROR: ...") and never stop the caller.
//
// Called by a restore before it starts and by the monitor when it starts;
// the catalogue only reads and never calls this. Safe from any thread;
// two recoveries of one folder at once do no harm.
#pragma once

#include <filesystem>
#include <optional>

#include "base/log_sink.hpp"

namespace ck {

// Recovers every interrupted restore in `saves_folder`, or only those of the
// world named `only_world` when given. Returns how many folders it put back
// or removed.
std::size_t recover_interrupted_restores(const std::filesystem::path& saves_folder, LogSink* log,
                                         const std::optional<std::filesystem::path>& only_world = std::nullopt);

}  // namespace ck

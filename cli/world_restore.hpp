// The restore workflow as the command line runs it, for `restore` and for
// `extract --overwrite` onto a world folder (which is a restore): the safety
// backup first, every line of the restore on stdout and in the monitor log,
// progress on a terminal, Ctrl+C asking the restore to stop, and, once it
// succeeded, "Safety backup of the world as it was: {}" on stdout. Failures
// go to stderr and set the exit code. Main thread.
#pragma once

#include <filesystem>

#include "base/cancel.hpp"
#include "cli/cli_context.hpp"

namespace ck::cli {

void run_world_restore(CliContext& context, const std::filesystem::path& restore_point,
                       const std::filesystem::path& world, const std::filesystem::path& backup_folder,
                       const CancelFlag* cancel);

}  // namespace ck::cli

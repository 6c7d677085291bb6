// The restore worker: waits for the monitor it was handed to end (so no
// backup of the world can run during the swap), then restores the world.
// Its one result is success or the restore's own failure text. The
// "Restored {} from {}" line goes to the monitor log.
//
// Start on the user-interface thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/monitor_worker.hpp"
#include "app/worker.hpp"
#include "base/result.hpp"
#include "restore/restore_world.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

// The restore workflow the worker runs; restore_world in the program.
using RestoreFunction =
    std::function<Status(const std::filesystem::path& restore_point, const std::filesystem::path& world_folder,
                         const std::filesystem::path& backup_folder, const RestoreOptions& options)>;

[[nodiscard]] Worker<Status> start_restore_worker(std::optional<MonitorHandle> monitor, ui::RestoreRequest request,
                                                  std::filesystem::path backup_folder, std::filesystem::path log_file,
                                                  RestoreFunction restore);

}  // namespace ck::app

// Catching up: what a monitor backs up when it starts, because no earlier
// run did. A session cut short by closing the window, by STOP, by a crash or
// by a machine that went down is backed up then, and a new user's worlds are
// protected from the first minute.
//
// A world needs a catch-up backup when it has no restore point yet, or when
// it changed since its newest one (in the one order of restore points,
// storage/restore_point_order.hpp): a file is new, gone or of another size
// than that restore point holds, or was modified after the restore point
// was made. The game's lock
// file counts for nothing. When the newest restore point is a legacy ZIP,
// only the times are compared; one that cannot be read is reason enough.
//
// Reads the world folder and the world's restore points; safe from any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ck {

// Why the world needs a catch-up backup ("it has no restore point yet",
// "it changed since its newest restore point {name}", "its newest restore
// point {name} cannot be read: {why}"), or nothing when its newest restore
// point holds it as it is.
[[nodiscard]] std::optional<std::string> catch_up_reason(const std::filesystem::path& world_folder,
                                                         const std::filesystem::path& backup_folder);

}  // namespace ck

// The off-site target of a command-line run, from the settings' "offsite"
// key (settings/config.hpp): the target it names, and its grace period.
// Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "offsite/target.hpp"
#include "settings/config.hpp"
#include "storage/backup_tree.hpp"

namespace ck::cli {

// "no off-site target is set; set one with `cairnkeep-cli config set
// offsite.target FOLDER` (or REMOTE:PATH for an rclone remote)" without one.
[[nodiscard]] Result<std::unique_ptr<offsite::OffsiteTarget>> open_offsite_target(
    const Config& config, const std::filesystem::path& backup_folder);

[[nodiscard]] std::uint32_t delete_after_days(const Config& config);

// The target's restore points as the backup-folder walk would give them,
// at the paths they would have in the backup folder, for naming them
// (restore_point_choice.hpp).
[[nodiscard]] BackupTree offsite_restore_points(const std::filesystem::path& backup_folder,
                                                std::span<const offsite::TargetFile> files);

// Chooses an off-site restore point (listing the target now) and makes it
// local, every object checked (offsite/download.hpp); its local path.
[[nodiscard]] Result<std::filesystem::path> fetch_offsite_restore_point(std::string_view text, const Config& config,
                                                                        const std::filesystem::path& backup_folder,
                                                                        Progress* progress, const StopFlag* stop);

}  // namespace ck::cli

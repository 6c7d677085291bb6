/*
 * Connects the off-site settings to the commands that need a target. To fetch a restore point, the
 * target is opened and listed, its manifests are presented as a backup tree, the user's text is
 * matched against that tree, and the match is downloaded. Paths in the tree lie under the backup
 * folder, so they are turned back into target-relative ones before the download.
 */
#include "cli/offsite_choice.hpp"

#include <chrono>

#include "cli/restore_point_choice.hpp"
#include "offsite/download.hpp"
#include "offsite/listing.hpp"
#include "offsite/offsite_layout.hpp"
#include "offsite/sync.hpp"
#include "platform/path_text.hpp"

namespace ck::cli {

Result<std::unique_ptr<offsite::OffsiteTarget>> open_offsite_target(const Config& config,
                                                                    const std::filesystem::path& backup_folder) {
  if (!config.offsite.target) {
    return fail(
        "no off-site target is set; set one with `cairnkeep-cli config set offsite.target FOLDER` (or REMOTE:PATH for "
        "an rclone remote)");
  }
  return offsite::open_target({*config.offsite.target, config.offsite.rclone}, offsite::state_folder(backup_folder));
}

std::uint32_t delete_after_days(const Config& config) {
  // The default applies only when the setting is absent; an explicit 0 is kept.
  return config.offsite.delete_after_days.value_or(offsite::kDefaultDeleteAfterDays);
}

BackupTree offsite_restore_points(const std::filesystem::path& backup_folder,
                                  std::span<const offsite::TargetFile> files) {
  BackupTree tree;
  for (const offsite::TargetFile& file : files) {
    // The listing holds other kinds of file too, and only manifests stand for restore points.
    if (offsite::classify_target_file(file.path) != offsite::TargetFileKind::Manifest) continue;
    FoundRestorePoint point;
    // The path is where the file would be locally; nothing here checks that it exists.
    point.path = offsite::below(backup_folder, file.path);
    point.size = file.size;
    // Whole Unix seconds are converted to the file clock that FoundRestorePoint uses. A file
    // listed without a time leaves the field as it was.
    if (file.modified) {
      point.modified =
          std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(*file.modified)));
    }
    tree.restore_points.push_back(std::move(point));
  }
  return tree;
}

Result<std::filesystem::path> fetch_offsite_restore_point(std::string_view text, const Config& config,
                                                          const std::filesystem::path& backup_folder,
                                                          Progress* progress, const StopFlag* stop) {
  auto target = CK_TRY(open_offsite_target(config, backup_folder));
  // CK_TRY returns the error to the caller at once, so a failed listing is not mistaken for a
  // target without restore points.
  const offsite::FreshListing listing = CK_TRY(offsite::list_and_remember(backup_folder, *target, stop));
  const BackupTree tree = offsite_restore_points(backup_folder, listing.files);
  auto chosen = choose_among(text, backup_folder, tree);
  if (!chosen)
    return fail("{} (off-site on {}; `cairnkeep-cli list --offsite` shows them)", chosen.error().message,
                target->name());
  // The download wants the path relative to the target. A choice that has no such form under the
  // backup folder is refused here.
  const auto relative = offsite::relative_text(*chosen, backup_folder);
  if (!relative) return fail("{} is not a restore point of {}", path_to_lossy_utf8(*chosen), target->name());
  offsite::DownloadOptions options;
  options.progress = progress;
  options.stop = stop;
  return offsite::download_restore_point(backup_folder, *target, *relative, options);
}

}  // namespace ck::cli

// Every status text the application shows, in one place. Texts with a
// placeholder are formatted where they are used.
#pragma once

namespace ck::app::text {

inline constexpr const char* kMonitorRunning = "Monitor is running in the background.";
inline constexpr const char* kMonitorStopping = "Stopping monitor…";
inline constexpr const char* kMonitorStopped = "Monitor is stopped.";
inline constexpr const char* kPreferenceSaved = "Backup preference saved.";
inline constexpr const char* kPreferenceNotSaved = "Could not save preference: {}";
inline constexpr const char* kSoundPreferenceNotSaved = "Could not save sound preference: {}";
inline constexpr const char* kPreparingRestore = "Preparing the world for restore…";
inline constexpr const char* kRestored = "Backup restored to the original world.";
inline constexpr const char* kRestoreStoppedUnexpectedly = "Restore worker stopped unexpectedly.";
inline constexpr const char* kCloudDownloading = "Downloading and verifying the Drive backup…";
inline constexpr const char* kCloudDownloadFailed = "Could not prepare Drive backup: {}";
inline constexpr const char* kCloudDownloaded =
    "Drive backup downloaded and verified. Confirm the restore to continue.";
inline constexpr const char* kCloudDownloadStoppedUnexpectedly = "Cloud restore download stopped unexpectedly.";
// The off-site dialog, and the chip while a new target's first pass runs.
inline constexpr const char* kOffsiteChecking = "Checking {}…";
inline constexpr const char* kOffsiteCannotUse = "Could not use {}: {}";
inline constexpr const char* kOffsiteSet = "Off-site copies go to {}.";
inline constexpr const char* kOffsiteTurnedOff = "Off-site copies are off; the copies made stay where they are.";
inline constexpr const char* kOffsitePickerTitle = "Where should copies of your backups go?";
inline constexpr const char* kOffsiteNeedsTarget = "Type a folder, or REMOTE:PATH for an rclone remote.";
// Backups in the temporary folder may vanish at the next boot; the user
// needs the folder and the setting that moves them.
inline constexpr const char* kBackupsInTemporaryFolder =
    "Backups are going to the temporary folder {}, which the system may empty. Set backup_dir in {} to a "
    "folder of your own.";

// Closing the window while a backup runs finishes that backup first; a
// second close asks whether to stop it.
inline constexpr const char* kFinishingBackup = "Finishing the backup of {}…";
inline constexpr const char* kStopBackupTitle = "Stop the backup?";
inline constexpr const char* kStopBackupText =
    "The backup of {} is not finished. Stop it and close? It is made again when Cairnkeep watches again.";
inline constexpr const char* kKeepBackingUp = "Keep backing up";
inline constexpr const char* kStopAndClose = "Stop and close";
// STOP while the game holds a world asks first.
inline constexpr const char* kStopWhilePlayedTitle = "Stop watching?";
inline constexpr const char* kStopWhilePlayedText =
    "{} is being played. Stop watching? Its session will be backed up when Cairnkeep watches again.";
inline constexpr const char* kStopWhilePlayedTextMany =
    "{} are being played. Stop watching? Their sessions will be backed up when Cairnkeep watches again.";
inline constexpr const char* kKeepWatching = "Keep watching";
inline constexpr const char* kStopWatching = "Stop watching";

}  // namespace ck::app::text

// OffsiteTarget: the other side of an off-site copy, behind one interface
// for every kind of target: a folder (folder_target.hpp) or an rclone
// remote (rclone_target.hpp). Files are named by their path relative to the
// target (offsite_layout.hpp); the same relative path names the file in the
// local backup folder.
//
// Each operation works on a whole batch and reports which files it is known
// to have completed, so that a cut connection leaves a clear account: what
// is not in `done` is not to be relied on (it may be absent, or present
// only in part). Failures are in our own words and name the target:
// offline, full, credentials refused, rclone missing (rclone_failure.hpp).
//
// A target is used by one thread at a time. Its operations may take long
// (uploads); each looks at the stop flag and ends early when it is set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"

namespace ck::offsite {

struct TargetFile {
  std::string path;  // relative to the target
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // Unix seconds, when the target keeps times
};

struct OutgoingFile {
  std::string path;  // relative, the same locally and on the target
  std::uint64_t size = 0;
};

struct TransferOutcome {
  std::vector<std::string> done;
  std::optional<Error> problem;  // why the rest was not done
};

class OffsiteTarget {
 public:
  virtual ~OffsiteTarget() = default;

  // The target as the user named it ("/media/usb/backups", "remote:path").
  [[nodiscard]] virtual const std::string& name() const = 0;

  // Writes a small file at the target and removes it again.
  [[nodiscard]] virtual Status check_writable(const StopFlag* stop) = 0;

  // Every file below the target (folders are not listed). A remote whose
  // folder does not exist yet holds nothing; a missing folder target is an
  // error (its disk may not be connected).
  [[nodiscard]] virtual Result<std::vector<TargetFile>> list(const StopFlag* stop) = 0;

  // Copies the files from below `source` to the same relative paths on the
  // target, replacing what is there.
  [[nodiscard]] virtual TransferOutcome send(const std::filesystem::path& source, std::span<const OutgoingFile> files,
                                             Progress* progress, const StopFlag* stop) = 0;

  // As send, for manifests: each one takes its name on the target only once
  // it is complete (a temporary name, then a rename).
  [[nodiscard]] virtual TransferOutcome send_whole(const std::filesystem::path& source,
                                                   std::span<const OutgoingFile> files, Progress* progress,
                                                   const StopFlag* stop) = 0;

  // Renames files on the target: (from, to) pairs; `done` holds the `from`s.
  [[nodiscard]] virtual TransferOutcome rename(std::span<const std::pair<std::string, std::string>> moves,
                                               const StopFlag* stop) = 0;

  // Removes files from the target; a file that is already gone counts as done.
  [[nodiscard]] virtual TransferOutcome remove(std::span<const std::string> paths, const StopFlag* stop) = 0;

  // Whether the target lies apart from the backup folder: a folder target
  // that is the backup folder, lies inside it or holds it would copy the
  // backups into themselves, or be read back as backups. Remotes: ok.
  [[nodiscard]] virtual Status check_apart_from(const std::filesystem::path& backup_folder) const {
    static_cast<void>(backup_folder);
    return ok();
  }

  // Copies files from the target to the same relative paths below
  // `destination` (created as needed).
  [[nodiscard]] virtual TransferOutcome fetch(std::span<const std::string> paths,
                                              const std::filesystem::path& destination, Progress* progress,
                                              const StopFlag* stop) = 0;
};

// What the settings say about the target: its name and, for remotes, the
// rclone program to use (found on PATH when not given).
struct TargetSettings {
  std::string target;
  std::optional<std::filesystem::path> rclone;
};

// Whether a target text names an rclone remote ("remote:path") rather than
// a folder: the part before the first ":" is a remote name (letters, digits,
// "_", "-", ".", "+", "@" and spaces, not starting with "-" or a space), and
// the text is not a Windows drive path ("C:\..." or "C:/...").
[[nodiscard]] bool names_remote(std::string_view target);

// The target the settings name. A folder must be an absolute path; a text
// that starts with ":" (an rclone connection string, which would carry
// credentials in the settings) is refused, pointing to `rclone config`.
[[nodiscard]] Result<std::unique_ptr<OffsiteTarget>> open_target(const TargetSettings& settings,
                                                                 const std::filesystem::path& work_folder);

}  // namespace ck::offsite

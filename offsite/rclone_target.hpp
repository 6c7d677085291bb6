// RcloneTarget: an off-site copy on an rclone remote ("remote:path"):
// Google Drive, S3-compatible object storage, SFTP, WebDAV and the rest
// that rclone speaks, with its crypt remote for encryption at rest. One
// rclone process per batch (rclone_run.hpp):
//   list        lsjson --recursive --files-only --no-mimetype --fast-list
//   send        copy --files-from-raw LIST --no-check-dest SOURCE REMOTE
//   send_whole  the same into REMOTE/.cairnkeep-incoming, then for each
//               first folder G: move --files-from-raw LIST
//               REMOTE/.cairnkeep-incoming/G REMOTE/G (a rename where the
//               remote can rename, so a manifest appears only whole)
//   rename      moveto, one per file (replaced manifests only: a few)
//   remove      delete --files-from-raw LIST REMOTE
//   fetch       copy --files-from-raw LIST --no-check-dest REMOTE DESTINATION
//   check       mkdir, touch and deletefile of ".cairnkeep-write-test"
// The lists are written into the work folder given (the backup folder's
// off-site folder) and removed afterwards. A file counts as done only when
// rclone's log names it, so a file it skipped in silence (a source that
// vanished) is never taken for sent.
//
// Used by one thread at a time.
#pragma once

#include <filesystem>
#include <string>

#include "offsite/rclone_run.hpp"
#include "offsite/target.hpp"

namespace ck::offsite {

class RcloneTarget final : public OffsiteTarget {
 public:
  RcloneTarget(RcloneRunner runner, std::string remote, std::filesystem::path work_folder);

  [[nodiscard]] const std::string& name() const override { return remote_; }
  [[nodiscard]] Status check_writable(const StopFlag* stop) override;
  [[nodiscard]] Result<std::vector<TargetFile>> list(const StopFlag* stop) override;
  [[nodiscard]] TransferOutcome send(const std::filesystem::path& source, std::span<const OutgoingFile> files,
                                     Progress* progress, const StopFlag* stop) override;
  [[nodiscard]] TransferOutcome send_whole(const std::filesystem::path& source, std::span<const OutgoingFile> files,
                                           Progress* progress, const StopFlag* stop) override;
  [[nodiscard]] TransferOutcome rename(std::span<const std::pair<std::string, std::string>> moves,
                                       const StopFlag* stop) override;
  [[nodiscard]] TransferOutcome remove(std::span<const std::string> paths, const StopFlag* stop) override;
  [[nodiscard]] TransferOutcome fetch(std::span<const std::string> paths, const std::filesystem::path& destination,
                                      Progress* progress, const StopFlag* stop) override;

 private:
  // The remote joined with a relative path.
  [[nodiscard]] std::string at(std::string_view relative) const;
  // Runs a copy-like command over a list of files; done = the files of the
  // list that rclone's log names.
  TransferOutcome run_listed(std::vector<std::string> command, std::span<const std::string> paths,
                             std::vector<std::string> tail, bool deletions, Progress* progress, std::string_view stage,
                             const StopFlag* stop);

  RcloneRunner runner_;
  std::string remote_;
  std::filesystem::path work_folder_;
};

// Unix seconds of an RFC 3339 time as rclone writes it
// ("2026-12-30T15:55:08.123456789+01:00", "...Z"); nothing for other text.
[[nodiscard]] std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace ck::offsite

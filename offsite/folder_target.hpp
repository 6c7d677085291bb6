// FolderTarget: an off-site copy in a folder: a second disk, a USB drive, a
// network share, or a folder that a cloud client keeps in sync. Plain file
// calls through the platform layer, the same on every system.
//
// The folder must exist: a target that is missing is reported ("the folder
// {} is not there; is its disk connected?") and never created, so that an
// unplugged drive never turns into a copy on the system disk under its
// mount point. Every file is written under a temporary name
// ("<name>.partial"), flushed, renamed into place and its folder flushed,
// so a cut never leaves a file of the right name and the wrong content;
// files keep their modification times. Batches are copied on several
// threads. A write that fails while the folder's disk has less free space
// than the batch still needs is reported as "{} is full".
//
// Used by one thread at a time (its own helper threads aside).
#pragma once

#include <filesystem>
#include <string>

#include "offsite/target.hpp"

namespace ck::offsite {

class FolderTarget final : public OffsiteTarget {
 public:
  FolderTarget(std::filesystem::path root, std::string name);

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] Status check_writable(const StopFlag* stop) override;
  // "the off-site folder {} is the backup folder {}" (or "lies inside", or
  // "holds"), "; choose a folder of its own, best on another disk".
  [[nodiscard]] Status check_apart_from(const std::filesystem::path& backup_folder) const override;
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
  [[nodiscard]] Status require_folder() const;
  // Copies each (from, to) pair under a temporary name; with `publish`,
  // then flushes, renames into place and flushes the folders.
  TransferOutcome copy_batch(const std::filesystem::path& from_root, const std::filesystem::path& to_root,
                             std::span<const std::string> paths, bool publish, std::string_view stage,
                             Progress* progress, const StopFlag* stop);
  // "{} is full" when the disk written to has less room than still needed.
  [[nodiscard]] Error write_failure(const std::filesystem::path& path, const Error& error, std::uint64_t still_needed,
                                    const std::filesystem::path& written_root) const;

  std::filesystem::path root_;
  std::string name_;
};

}  // namespace ck::offsite

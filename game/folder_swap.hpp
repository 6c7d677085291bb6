// Replacing one folder by another as a whole, the one way restore and
// extraction put a rebuilt world in place:
//
//   <parent>/.<name>.restore-<count>          staging folder, filled by the caller
//   <parent>/.<name>.before-restore-<count>   the old folder while the swap runs
//   <parent>/.<name>.restore-<count>.lock     held from begin() to the end
//
// begin() first puts right what an interrupted swap of this folder left
// (game/restore_recovery.hpp), then takes the lock file, which also keeps
// backups of the folder's world away until the swap is over
// (game/world_activity.hpp). complete() makes the staging folder, lets the
// caller fill it, flushes every file and folder of it to disk, asks the
// caller's last check, and swaps by two renames (the old folder aside, the
// staging folder in its place), flushes the parent, and removes the old
// folder. On every failure before the swap the staging folder is removed
// and the target keeps its content; when the second rename fails the old
// folder is renamed back. Should the process die half way, the next swap of
// the folder, or the monitor's start, finds the work folders by their names
// and recovers them.
//
// A FolderSwap belongs to one thread at a time; it may be moved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "base/cancel.hpp"
#include "base/log_sink.hpp"
#include "base/result.hpp"
#include "game/world_activity.hpp"

namespace ck {

struct FolderSwapOptions {
  LogSink* log = nullptr;  // recovery lines and waits
  // Looked at before the staging folder is filled, after it is filled and
  // before the swap: a stop fails with `interrupted_message`.
  const CancelFlag* cancel = nullptr;
  std::string interrupted_message = "interrupted on request; the folder was left as it was";
  // The last check before the swap (a game that opened the world meanwhile):
  // an error abandons the swap with its message.
  std::function<Status()> before_swap;
  // Renames one folder; rename_path when empty. Tests put a failing rename
  // here to exercise the roll-back.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)>
      rename;
};

class FolderSwap {
 public:
  // `target` in resolved form (platform/canonical_path.hpp); it need not
  // exist. Messages: "folder has no parent", "folder has no name", the
  // lock's or the clock's failure, kStoppedMessage while waiting.
  [[nodiscard]] static Result<FolderSwap> begin(const std::filesystem::path& target, const FolderSwapOptions& options);

  // Fills, flushes and swaps. `fill` writes the new content into the
  // (empty, existing) staging folder. Messages: "create {}: {}", the
  // fill's own, "flush {}: {}", the last check's, "could not rename {} to
  // {}: {}", and, once the swap is done, "the folder was replaced, but its
  // old content {} could not be removed: {}" (the next swap or monitor start
  // removes it).
  [[nodiscard]] Status complete(const std::function<Status(const std::filesystem::path& staging)>& fill);

  [[nodiscard]] const std::filesystem::path& target() const { return target_; }

 private:
  FolderSwap(std::filesystem::path target, std::uint64_t count, ActivityClaim claim, FolderSwapOptions options)
      : target_(std::move(target)), count_(count), claim_(std::move(claim)), options_(std::move(options)) {}

  std::filesystem::path target_;
  std::uint64_t count_ = 0;
  ActivityClaim claim_;
  FolderSwapOptions options_;
};

}  // namespace ck

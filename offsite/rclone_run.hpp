// Running rclone once: one process per step of a sync (a listing, a batch
// of copies, a batch of removals), never one per file. The arguments are
// built here as a list and handed to the program directly (never through a
// shell); credentials are never among them: rclone reads them from its own
// configuration.
//
// Every run adds the flags that make rclone's messages readable and its
// retries ours: --use-json-log -v --stats 1s (a JSON line per message and
// per second of progress), --retries 1 --low-level-retries 3 (a failed
// batch is tried again by the sync's back-off, not by rclone for minutes),
// --ask-password=false (an encrypted rclone configuration without its
// password in the environment fails at once instead of waiting for input).
//
// The JSON lines tell which files a run completed ("Copied ...",
// "Moved ...", "Deleted" with the file in "object"), its errors and its
// progress (the "stats" record's bytes and totalBytes). Lines that are not
// JSON (rclone's start-up failures) count as errors.
//
// A run that stops moving bytes while transfers are under way is ended
// (rclone 1.60's SFTP transfers wait forever on a connection whose server
// died): after kStallAfterError without progress in a run that logged an
// error, or after kStallSilent without progress at all. It then fails as offline.
//
// A runner is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"

namespace ck::offsite {

struct RcloneRun {
  int exit_code = 0;
  bool stopped = false;
  bool stalled = false;                // ended by the watch below, not by a stop request
  std::string output;                  // standard output (lsjson's listing)
  std::vector<std::string> transfers;  // files copied or moved, as rclone names them
  std::vector<std::string> deletions;  // files deleted
  std::vector<std::string> errors;     // error messages, in order
  // The last "stats" record: bytes moved, of how many, and whether
  // transfers were still under way.
  std::uint64_t bytes = 0;
  std::uint64_t total_bytes = 0;
  bool transferring = false;
};

inline constexpr std::chrono::seconds kStallAfterError{10};
inline constexpr std::chrono::seconds kStallSilent{120};

// Reads one line of rclone's standard error into `run`, reporting progress.
void read_rclone_line(std::string_view line, RcloneRun& run, Progress* progress, std::string_view stage);

class RcloneRunner {
 public:
  explicit RcloneRunner(std::filesystem::path program) : program_(std::move(program)) {}

  [[nodiscard]] const std::filesystem::path& program() const { return program_; }

  // Runs `rclone ARGUMENTS... <the flags above>`. Fails only when rclone
  // cannot be started ("rclone is missing: could not start {path}: {}").
  [[nodiscard]] Result<RcloneRun> run(std::vector<std::string> arguments, Progress* progress, std::string_view stage,
                                      const StopFlag* stop) const;

 private:
  std::filesystem::path program_;
};

// Why a run failed, in our words, naming the target (`target`, as the user
// named it) and ending with what rclone said:
//   "{target} refused the credentials; check the remote with `rclone config`: {}"
//   "{target} is full: {}"
//   "{target} cannot be reached (offline?): {}"
//   "the rclone remote \"{}\" is not configured; add it with `rclone config`"
//   "rclone's configuration is encrypted; set RCLONE_CONFIG_PASS for Cairnkeep: {}"
//   "{target} stopped on request" for a stopped run
//   "{target} cannot be reached (offline?): no progress for {} s after: {}"
//   for a stalled one
//   otherwise "rclone failed on {target}: {}"
[[nodiscard]] Error describe_rclone_failure(const RcloneRun& run, std::string_view target);

}  // namespace ck::offsite

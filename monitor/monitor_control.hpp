// MonitorControl: how the dashboard and the command line steer a running
// monitor, and what it tells them back.
//
// Two ways to stop a run:
//   stop()               ends it at its next step: a backup under way stops
//                        within a chunk and commits nothing, a wait for a
//                        server's console ends within 100 ms (the world is
//                        backed up when the monitor starts again: it catches
//                        up on what changed since its newest restore point);
//   stop_after_backup()  ends it once the backup under way is complete, and
//                        starts no other; at once when none runs.
// The cause says what the run's last log line tells: a stop asked for by
// the person running it, or a pause for a restore.
//
// What the run is doing, for the dashboard: the worlds the game held at the
// last poll and the world being backed up now.
//
// Thread-safe: the monitor's thread reports, any thread steers and reads.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/stop_flag.hpp"

namespace ck {

enum class MonitorStopCause { Requested, Restore };

class MonitorControl {
 public:
  MonitorControl() = default;
  MonitorControl(const MonitorControl&) = delete;
  MonitorControl& operator=(const MonitorControl&) = delete;

  void stop(MonitorStopCause cause = MonitorStopCause::Requested);
  void stop_after_backup(MonitorStopCause cause = MonitorStopCause::Requested);

  // Either kind of stop has been asked for.
  [[nodiscard]] bool stop_requested() const;
  // The cause given with the first stop request.
  [[nodiscard]] MonitorStopCause stop_cause() const;

  // The flag the run's waits and its storage operations look at: set by
  // stop(), and by stop_after_backup() once no backup runs.
  [[nodiscard]] const StopFlag& flag() const { return *flag_; }
  [[nodiscard]] std::shared_ptr<const StopFlag> shared_flag() const { return flag_; }

  struct Activity {
    std::vector<std::filesystem::path> in_use;        // held by the game at the last poll
    std::optional<std::filesystem::path> backing_up;  // the world being backed up
  };
  [[nodiscard]] Activity activity() const;

  // For the monitor's thread. begin_backup is false, and the backup must not
  // start, once a stop has been asked for; otherwise end_backup follows.
  [[nodiscard]] bool begin_backup(const std::filesystem::path& world);
  void end_backup();
  void set_in_use(std::vector<std::filesystem::path> worlds);

 private:
  void note_cause(MonitorStopCause cause);  // under mutex_

  mutable std::mutex mutex_;
  std::shared_ptr<StopFlag> flag_ = std::make_shared<StopFlag>();
  bool stop_asked_ = false;
  bool stop_after_backup_ = false;
  MonitorStopCause cause_ = MonitorStopCause::Requested;
  Activity activity_;
};

}  // namespace ck

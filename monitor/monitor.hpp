// The monitor: watches every world of every game folder, notices when the
// game opens a world and when it lets it go, and then backs the world up.
//
// A run starts up (creates the backup folder, checks that there is a game
// folder, takes each game folder's monitor lock so that no second monitor
// watches it (monitor/monitor_lock.hpp), logs what it watches, sends save-on
// to every server with a console, puts back worlds and removes folders left
// by restores that were killed: game/restore_recovery.hpp) and then polls,
// one poll per interval:
// every world (each directory, links followed, in `<game folder>/saves`) is
// tested with the world-in-use test on its `session.lock`. A world seen in
// use is tracked; once it has been free for three polls in a row, its
// session has ended. Backups run only when no world is in use and no
// tracked world is still settling, so a backup never competes with the game.
// The maintenance pass (legacy ZIP conversion, then store consolidation) runs
// once per run, at the first poll that finds nothing in use and nothing
// tracked. Once per run too, at the first poll that may back up, the monitor
// catches up: each world the game does not hold that changed since its
// newest restore point, or has none, is backed up (monitor/catch_up.hpp),
// and a running server whose worlds need it gets its first backup over its
// console at once instead of one interval later. Every step is written to
// the log.
//
// Game folders are launchers' (worlds in `saves`) or servers' (worlds at the
// top, beside server.properties). A world whose session.lock holds an 8-byte
// timestamp and no lock was opened by a game version before 1.16: it counts
// as in use from a new timestamp until its files have been quiet for
// legacy_idle_seconds (legacy_session.hpp); start-up names these worlds.
//
// A running server's worlds stay in use for as long as it runs. When its
// remote console is configured, every server_backup_interval the monitor
// backs them up while it runs (server_backup.hpp: save-off, save-all flush,
// the backups, save-on); without one it says once per world that the world
// is backed up when the server stops. A finished session's backup that has
// to wait for worlds still in use says so once.
//
// A tracked world whose folder has gone is dropped from the table silently
// at the next poll, and a tracked world whose `session.lock` has gone counts
// as free (the game never deletes it while it plays), so neither can hold
// the other worlds' backups back.
//
// Threads: run_monitor runs on the caller's thread (the monitor worker) until
// a stop (monitor/monitor_control.hpp) is seen at the top of a poll.
// MonitorControl and SharedBackupStyle are shared with other threads and are
// thread-safe; everything else in MonitorSettings is used by the monitor
// thread only (the hooks are called there). The settings are made once, from
// the settings file and the command line's overrides, by
// monitor/monitor_setup.hpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/retention_policy.hpp"
#include "base/stop_flag.hpp"
#include "game/legacy_session.hpp"
#include "monitor/monitor_control.hpp"
#include "monitor/monitor_lock.hpp"
#include "monitor/server_backup.hpp"
#include "platform/world_lock.hpp"
#include "settings/config.hpp"

namespace ck {

// The backup style chosen on the dashboard, behind a reader-writer lock; the
// monitor reads it just before each backup, so a change applies to the next
// one. Thread-safe.
class SharedBackupStyle {
 public:
  explicit SharedBackupStyle(BackupMode mode) : mode_(mode) {}
  [[nodiscard]] BackupMode get() const {
    const std::shared_lock lock(mutex_);
    return mode_;
  }
  void set(BackupMode mode) {
    const std::unique_lock lock(mutex_);
    mode_ = mode;
  }

 private:
  mutable std::shared_mutex mutex_;
  BackupMode mode_;
};

// Where a run was started and stopped from; it only changes two log lines.
enum class MonitorOrigin { Dashboard, CommandLine };

// The storage operations the monitor calls. default_monitor_operations()
// (monitor_operations.hpp) wires them to the real snapshot store; tests
// substitute their own. All but catch_up_reason must be set.
struct MonitorOperations {
  // Backs a world up; returns the new restore point or a message. What the
  // backup has to say on the way (an entry left out, a repaired object,
  // waiting for another process's lock) goes to `log`, the monitor's own log;
  // how far it is, to `progress` (null: nowhere).
  std::function<Result<std::filesystem::path>(const std::filesystem::path& world_folder,
                                              const std::filesystem::path& backup_folder, BackupMode style,
                                              LogSink& log, Progress* progress)>
      create_snapshot;
  // Converts the legacy ZIP backups under the backup folder; returns the count.
  std::function<std::size_t(const std::filesystem::path& backup_folder, LogSink& log)> convert_legacy;
  // Moves old local stores into the shared store and logs its own count line;
  // returns the number of world folders sharing the store.
  std::function<std::size_t(const std::filesystem::path& backup_folder, LogSink& log)> consolidate;
  // Why a world needs a backup that no earlier run made (monitor/catch_up.hpp),
  // or nothing. Empty: the monitor catches up on nothing.
  std::function<std::optional<std::string>(const std::filesystem::path& world_folder,
                                           const std::filesystem::path& backup_folder)>
      catch_up_reason;
};

// What the monitor's caller adds around each backup; each may be empty.
// Called on the monitor's thread.
struct BackupHooks {
  // Before a backup: where its progress goes (null: nowhere).
  std::function<Progress*(const std::filesystem::path& world)> progress;
  // After a backup, whatever came of it, before its outcome is logged (a
  // progress display is cleared here).
  std::function<void(const std::filesystem::path& world)> finished;
  // After a backup that made a restore point, once retention has run: the
  // place for work that follows every new restore point (off-site copies).
  std::function<void(const std::filesystem::path& world, const std::filesystem::path& restore_point)> after_backup;
};

struct MonitorSettings {
  std::vector<std::filesystem::path> game_folders;
  std::filesystem::path backup_folder;
  std::shared_ptr<const SharedBackupStyle> style;
  // Stops the run, and hears what it does; a fresh one when empty.
  std::shared_ptr<MonitorControl> control;
  MonitorOrigin origin = MonitorOrigin::Dashboard;
  MonitorOperations operations;
  BackupHooks hooks;
  // Applied to a world's restore points after each of its backups, then the
  // store is pruned (storage/retention.hpp); an empty policy forgets nothing.
  RetentionPolicy retention;

  // Unix time in seconds (0 before 1970).
  std::function<std::uint64_t()> clock;
  // Waits between polls; must return early once the stop flag is set. Empty:
  // stop.wait_for(interval).
  std::function<void(const StopFlag& stop, std::chrono::milliseconds interval)> sleep;
  std::chrono::milliseconds poll_interval{2000};

  // Time between backups of a running server over its remote console.
  std::chrono::seconds server_backup_interval{std::chrono::minutes(60)};
  // Quiet seconds that end a session of a game version before 1.16.
  std::uint64_t legacy_idle_seconds = kDefaultLegacyIdleSeconds;
  // Remote consoles given in the settings (server.properties gives the rest).
  std::vector<ServerRcon> rcon;
  ServerBackupTimeouts rcon_timeouts;
};

// One world being watched: when it was last seen in use (Unix seconds, 0 =
// never) and for how many polls in a row it has been free since.
struct TrackedWorld {
  std::uint64_t last_seen = 0;
  std::uint8_t free_count = 0;  // saturates at 255
  bool wait_reported = false;   // the waiting line was logged for this session end
};

// The monitor's state across polls. Used by one thread.
class Monitor {
 public:
  Monitor(MonitorSettings settings, LogSink& log);

  // Creates the backup folder and checks the game folders, logging the
  // start-up lines; on failure logs the error line and returns it.
  [[nodiscard]] Status start();

  enum class PollResult { Continue, Stopped };
  // One poll, without the sleep that follows it.
  PollResult poll();
  // The wait between two polls.
  void sleep();

  [[nodiscard]] const std::map<std::filesystem::path, TrackedWorld>& tracked() const { return tracked_; }

 private:
  void run_maintenance();
  void turn_saving_on_everywhere();
  void catch_up(const std::vector<std::filesystem::path>& free_worlds);
  [[nodiscard]] bool needs_catch_up(const std::vector<std::filesystem::path>& worlds);
  void back_up(const std::filesystem::path& world);
  void apply_retention(const std::filesystem::path& world, const std::filesystem::path& restore_point);
  // Held while a session of a game version before 1.16 is open, else Free.
  WorldLockState legacy_state(const std::filesystem::path& world, std::uint64_t now);
  void watch_legacy_world(const std::filesystem::path& world, const LegacyWorldState& first_look);
  void serve_running_servers(const std::set<std::filesystem::path>& in_use, std::uint64_t now);
  void back_up_running_server_worlds(const std::filesystem::path& server_folder, const RconEndpoint& endpoint,
                                     const std::vector<std::filesystem::path>& worlds);
  void report_waiting(const std::vector<std::filesystem::path>& ended);
  [[nodiscard]] bool stopped() const { return settings_.control->flag().is_set(); }

  MonitorSettings settings_;
  LogSink& log_;
  std::optional<MonitorLock> lock_;  // held from start() on
  std::map<std::filesystem::path, TrackedWorld> tracked_;
  bool maintenance_done_ = false;
  bool caught_up_ = false;
  std::set<std::filesystem::path> servers_caught_up_;
  std::map<std::filesystem::path, LegacySessionDetector> legacy_;
  std::map<std::filesystem::path, std::uint64_t> next_server_backup_;  // server folder -> Unix seconds
  std::set<std::filesystem::path> told_no_rcon_;
};

// start(), then poll and sleep until the stop flag is seen. Returns the
// start-up failure, or success once stopped.
[[nodiscard]] Status run_monitor(MonitorSettings settings, LogSink& log);

// Every world folder of the game folders (directories in `saves`, or a
// server folder's worlds; links followed, unreadable folders and entries
// skipped, a restore's staging and aside folders left out), sorted by their
// lowercased path text byte by byte, without duplicates.
[[nodiscard]] std::vector<std::filesystem::path> collect_worlds(const std::vector<std::filesystem::path>& game_folders);

}  // namespace ck

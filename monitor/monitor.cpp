#include "monitor/monitor.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "game/backup_folder_place.hpp"
#include "game/game_folder_worlds.hpp"
#include "game/restore_recovery.hpp"
#include "game/server_properties.hpp"
#include "game/session_lock.hpp"
#include "game/world_activity.hpp"
#include "monitor/monitor_lock.hpp"
#include "monitor/monitor_log.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/world_lock.hpp"
#include "storage/retention.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kSessionEndPolls = 3;

std::string text(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

std::string_view origin_text(MonitorOrigin origin) {
  return origin == MonitorOrigin::Dashboard ? "dashboard" : "command line";
}

bool is_world_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The world-in-use test as the monitor reads it for one world. A tracked
// world whose lock file has disappeared (deleted by hand, or by a tool that
// cleans worlds; the game never deletes it) counts as free: left as unknown,
// it would stay tracked for ever and hold every other world's backup back.
WorldLockState monitored_state(const fs::path& world, bool tracked) {
  const WorldLockState state = world_use_state(world);
  if (state == WorldLockState::Unknown && tracked && session_lock_is_gone(world)) return WorldLockState::Free;
  return state;
}

}  // namespace

std::vector<fs::path> collect_worlds(const std::vector<fs::path>& game_folders) {
  std::vector<std::pair<std::string, fs::path>> worlds;
  for (const auto& game_folder : game_folders) {
    // world_folders_of leaves a restore's staging and aside folders out.
    for (auto& world : world_folders_of(game_folder)) {
      std::string key = unicode_lowercase(text(world));
      worlds.emplace_back(std::move(key), std::move(world));
    }
  }
  // std::string compares bytes as unsigned values, the shorter first when one
  // is a prefix of the other.
  std::sort(worlds.begin(), worlds.end());
  worlds.erase(std::unique(worlds.begin(), worlds.end()), worlds.end());

  std::vector<fs::path> sorted;
  sorted.reserve(worlds.size());
  for (auto& [key, world] : worlds) sorted.push_back(std::move(world));
  return sorted;
}

Monitor::Monitor(MonitorSettings settings, LogSink& log) : settings_(std::move(settings)), log_(log) {
  if (!settings_.control) settings_.control = std::make_shared<MonitorControl>();
  if (!settings_.clock) settings_.clock = unix_seconds_now;
  if (!settings_.sleep) {
    settings_.sleep = [](const StopFlag& stop, std::chrono::milliseconds interval) { stop.wait_for(interval); };
  }
}

Status Monitor::start() {
  // A backup folder in a world or around the game's folders is refused
  // before anything is made there (game/backup_folder_place.hpp).
  if (auto placed = check_backup_folder_place(settings_.backup_folder); !placed) {
    const std::string message = fmt::format("ERROR: {}", placed.error().message);
    log_.log(message);
    return fail_as(placed.error(), message);
  }
  std::error_code error;
  fs::create_directories(settings_.backup_folder, error);
  if (error) {
    const std::string message = fmt::format("ERROR: cannot create backup folder: {}", error.message());
    log_.log(message);
    return fail(message);
  }
  if (settings_.game_folders.empty()) {
    const std::string message = "ERROR: no Minecraft game folders found.";
    log_.log(message);
    return fail(message);
  }
  // One monitor of a game folder at a time, on this machine.
  MonitorHolder self;
  self.pid = current_process_id();
  self.program = settings_.origin == MonitorOrigin::Dashboard ? "cairnkeep" : "cairnkeep-cli monitor";
  self.started = settings_.clock();
  auto locked = MonitorLock::acquire(settings_.game_folders, self);
  if (!locked) {
    const std::string message = "ERROR: " + locked.error().message;
    log_.log(message);
    return fail(message);
  }
  lock_.emplace(std::move(*locked));
  log_.log(fmt::format("Monitor started from the {}.", origin_text(settings_.origin)));
  for (const auto& game_folder : settings_.game_folders) {
    log_.log(fmt::format("Watching game folder: {}", text(game_folder)));
  }
  log_.log(fmt::format("Backup destination: {}", text(settings_.backup_folder)));
  for (const auto& problem : lock_->problems()) log_.log(problem);
  // A restore killed half way may have left a world under its aside name;
  // it is put back before anything looks for worlds.
  for (const auto& game_folder : settings_.game_folders) {
    (void)recover_interrupted_restores(world_path_in(game_folder, "World").parent_path(), &log_);
  }
  turn_saving_on_everywhere();
  for (const auto& world : collect_worlds(settings_.game_folders)) {
    if (world_use_state(world) != WorldLockState::Free) continue;
    if (const auto look = read_legacy_world_state(world)) watch_legacy_world(world, *look);
  }
  return ok();
}

// A monitor that was killed between save-off and save-on (a service's stop
// time-out, the out-of-memory killer) left its server not saving until the
// next backup; every server with a console hears save-on once at start.
void Monitor::turn_saving_on_everywhere() {
  for (const auto& folder : settings_.game_folders) {
    if (stopped()) return;
    if (game_folder_kind(folder) != GameFolderKind::Server) continue;
    const auto properties = read_server_properties(folder);
    if (!properties) continue;
    const auto endpoint = server_rcon_endpoint(folder, *properties, settings_.rcon);
    if (!endpoint) continue;
    if (auto sent = turn_saving_on(*endpoint, settings_.rcon_timeouts.at_start, log_, &settings_.control->flag());
        !sent && !stopped()) {
      log_.log(fmt::format("Could not send save-on to {} at start: {}", text(folder), sent.error().message));
    }
  }
}

void Monitor::watch_legacy_world(const fs::path& world, const LegacyWorldState& first_look) {
  auto [entry, inserted] = legacy_.try_emplace(world, settings_.legacy_idle_seconds);
  if (!inserted) return;
  log_.log(fmt::format("Watching by its changes (a game version before 1.16, which takes no lock): {}", text(world)));
  (void)entry->second.observe(first_look, settings_.clock());
}

WorldLockState Monitor::legacy_state(const fs::path& world, std::uint64_t now) {
  const auto look = read_legacy_world_state(world);
  if (!look) {
    // A newer version has opened the world since (or its lock is gone).
    legacy_.erase(world);
    return WorldLockState::Free;
  }
  const auto found = legacy_.find(world);
  if (found == legacy_.end()) {
    watch_legacy_world(world, *look);
    return WorldLockState::Free;
  }
  (void)found->second.observe(*look, now);
  return found->second.in_session() ? WorldLockState::Held : WorldLockState::Free;
}

Monitor::PollResult Monitor::poll() {
  if (stopped()) {
    if (settings_.control->stop_cause() == MonitorStopCause::Restore) {
      log_.log("Monitor paused for a restore; it watches again once the restore is done.");
    } else {
      log_.log(fmt::format("Monitor stopped from the {}.", origin_text(settings_.origin)));
    }
    return PollResult::Stopped;
  }
  const std::uint64_t now = settings_.clock();

  bool any_active = false;
  std::size_t tracked_and_listed = 0;
  std::set<fs::path> in_use;
  std::vector<fs::path> free_untracked;  // candidates for catching up
  for (const auto& world : collect_worlds(settings_.game_folders)) {
    const auto found = tracked_.find(world);
    if (found != tracked_.end()) ++tracked_and_listed;
    WorldLockState state = monitored_state(world, found != tracked_.end());
    if (state == WorldLockState::Free) state = legacy_state(world, now);
    // A world without its lock file has never been opened by a game that
    // locks it, and none holds it now.
    if (state == WorldLockState::Unknown && found == tracked_.end() && session_lock_is_gone(world)) {
      free_untracked.push_back(world);
    }
    switch (state) {
      case WorldLockState::Free:
        if (found == tracked_.end()) free_untracked.push_back(world);
        if (found != tracked_.end()) {
          auto& record = found->second;
          if (record.free_count < 255) ++record.free_count;
          if (record.free_count == kSessionEndPolls) log_.log(fmt::format("World session ended: {}", text(world)));
        }
        break;
      case WorldLockState::Held: {
        if (found == tracked_.end()) ++tracked_and_listed;
        auto& record = found != tracked_.end() ? found->second : tracked_[world];
        if (record.last_seen == 0) log_.log(fmt::format("Detected active world: {}", text(world)));
        record.last_seen = now;
        record.free_count = 0;
        record.wait_reported = false;
        any_active = true;
        in_use.insert(world);
        break;
      }
      case WorldLockState::Unknown:
        break;
    }
  }

  // A world whose folder is gone cannot be backed up; left in the table it
  // would keep every other world's backup waiting for a session end that
  // never comes. Worlds listed in this poll are folders; only the others
  // need a look.
  if (tracked_and_listed < tracked_.size()) {
    std::erase_if(tracked_, [](const auto& entry) { return !is_world_folder(entry.first); });
  }

  std::vector<fs::path> ended;
  bool any_settling = false;
  for (const auto& [world, record] : tracked_) {
    if (record.free_count >= kSessionEndPolls) {
      ended.push_back(world);
    } else {
      any_settling = true;
    }
  }

  if (!maintenance_done_ && !any_active && tracked_.empty()) {
    run_maintenance();
    maintenance_done_ = true;
  }
  settings_.control->set_in_use({in_use.begin(), in_use.end()});
  serve_running_servers(in_use, now);
  if (any_active || any_settling) {
    report_waiting(ended);
    return PollResult::Continue;
  }

  for (const auto& world : ended) {
    if (stopped()) break;  // the next poll logs the stop
    tracked_.erase(world);
    if (is_world_folder(world)) back_up(world);
  }
  if (!caught_up_ && !stopped()) {
    caught_up_ = true;
    catch_up(free_untracked);
  }
  return PollResult::Continue;
}

void Monitor::catch_up(const std::vector<fs::path>& free_worlds) {
  if (!settings_.operations.catch_up_reason) return;
  for (const auto& world : free_worlds) {
    if (stopped()) return;
    const auto reason = settings_.operations.catch_up_reason(world, settings_.backup_folder);
    if (!reason) continue;
    log_.log(fmt::format("Catch-up backup of {}: {}", text(world), *reason));
    back_up(world);
  }
}

bool Monitor::needs_catch_up(const std::vector<fs::path>& worlds) {
  if (!settings_.operations.catch_up_reason) return false;
  bool needed = false;
  for (const auto& world : worlds) {
    const auto reason = settings_.operations.catch_up_reason(world, settings_.backup_folder);
    if (!reason) continue;
    log_.log(fmt::format("Catch-up backup of {}: {}", text(world), *reason));
    needed = true;
  }
  return needed;
}

void Monitor::serve_running_servers(const std::set<fs::path>& in_use, std::uint64_t now) {
  if (in_use.empty()) {
    next_server_backup_.clear();
    return;
  }
  const auto interval = static_cast<std::uint64_t>(std::max<std::int64_t>(1, settings_.server_backup_interval.count()));
  for (const auto& folder : settings_.game_folders) {
    if (game_folder_kind(folder) != GameFolderKind::Server) continue;
    const auto properties = read_server_properties(folder);
    std::vector<fs::path> running;
    if (properties) {
      for (auto& world : server_world_folders(folder, *properties)) {
        if (in_use.contains(world)) running.push_back(std::move(world));
      }
    }
    if (running.empty()) {
      next_server_backup_.erase(folder);
      continue;
    }
    const auto endpoint = server_rcon_endpoint(folder, *properties, settings_.rcon);
    if (!endpoint) {
      for (const auto& world : running) {
        if (!told_no_rcon_.insert(world).second) continue;
        log_.log(
            fmt::format("{} is in use by a running server; it is backed up when the server stops "
                        "(configure RCON for backups while it runs)",
                        text(world)));
      }
      continue;
    }
    // The first backup comes one interval after the server was seen running,
    // or at once when this run has not caught up on its worlds yet.
    auto [next, inserted] = next_server_backup_.try_emplace(folder, now + interval);
    if (inserted && servers_caught_up_.insert(folder).second && needs_catch_up(running)) next->second = now;
    if (now < next->second) continue;
    next->second = now + interval;
    back_up_running_server_worlds(folder, *endpoint, running);
  }
}

void Monitor::back_up_running_server_worlds(const fs::path& server_folder, const RconEndpoint& endpoint,
                                            const std::vector<fs::path>& worlds) {
  log_.log(
      fmt::format("Backing up running server over RCON at {}: {}", rcon_address_text(endpoint), text(server_folder)));
  const auto done = back_up_running_server(
      endpoint, settings_.rcon_timeouts,
      [&] {
        for (const auto& world : worlds) {
          if (stopped()) break;
          back_up(world);
        }
      },
      log_, &settings_.control->flag());
  if (!done && done.error().message == kStoppedMessage) {
    // Stopped on the way; saving is on again.
    log_.log(fmt::format("Backup of the running server {} stopped before it was complete", text(server_folder)));
  } else if (!done) {
    log_.log(fmt::format("ERROR: RCON backup of {} failed: {}", text(server_folder), done.error().message));
  }
}

void Monitor::report_waiting(const std::vector<fs::path>& ended) {
  if (ended.empty()) return;
  std::size_t in_use = 0;
  for (const auto& [world, record] : tracked_) {
    if (record.free_count < kSessionEndPolls) ++in_use;
  }
  for (const auto& world : ended) {
    auto& record = tracked_.at(world);
    if (record.wait_reported) continue;
    record.wait_reported = true;
    log_.log(fmt::format("Backup of {} waits until {} other world(s) are closed", text(world), in_use));
  }
}

void Monitor::sleep() {
  settings_.sleep(settings_.control->flag(), settings_.poll_interval);
}

void Monitor::run_maintenance() {
  const std::size_t converted = settings_.operations.convert_legacy(settings_.backup_folder, log_);
  log_.log(fmt::format("Converted {} legacy ZIP backup(s) to verified incremental storage.", converted));
  (void)settings_.operations.consolidate(settings_.backup_folder, log_);
}

void Monitor::back_up(const fs::path& world) {
  if (!settings_.control->begin_backup(world)) return;
  struct Ended {
    MonitorControl& control;
    ~Ended() { control.end_backup(); }
  } ended{*settings_.control};

  // Never while a restore of the world runs, in this process or another: it
  // waits for the restore and then backs up the restored world.
  auto reading = WorldActivity::claim_for_backup(world, &log_, &settings_.control->flag());
  if (!reading) {
    log_.log(fmt::format("Backup stopped before it was complete: {}", text(world)));
    return;
  }
  const BackupHooks& hooks = settings_.hooks;
  Progress* progress = hooks.progress ? hooks.progress(world) : nullptr;
  const BackupMode style = settings_.style->get();
  auto restore_point = settings_.operations.create_snapshot(world, settings_.backup_folder, style, log_, progress);
  reading->release();
  if (hooks.finished) hooks.finished(world);
  if (restore_point) {
    log_.log(fmt::format("Backup complete: {} -> {}", text(world), text(*restore_point)));
    apply_retention(world, *restore_point);
    if (hooks.after_backup) hooks.after_backup(world, *restore_point);
  } else if (stopped()) {
    // Asked to stop: nothing of it was committed, and the next backup or
    // prune removes what it had written.
    log_.log(fmt::format("Backup stopped before it was complete: {}", text(world)));
  } else {
    log_.log(fmt::format("ERROR: backup failed for {}: {}", text(world), restore_point.error().message));
  }
}

// The world's restore points lie beside the one just made; only those are
// judged, so a backup never forgets another world's restore points.
void Monitor::apply_retention(const fs::path& world, const fs::path& restore_point) {
  if (settings_.retention.empty()) return;
  ForgetOptions options;
  options.prune = true;
  options.world_folder = restore_point.parent_path();
  options.keep = restore_point;  // never the restore point just made
  const auto forgotten = forget_restore_points(settings_.backup_folder, settings_.retention, options);
  if (!forgotten) {
    log_.log(fmt::format("ERROR: retention failed for {}: {}", text(world), forgotten.error().message));
    return;
  }
  std::size_t count = 0;
  for (const auto& entry : forgotten->worlds) {
    count += entry.forgotten.size();
    if (entry.left_alone) log_.log(fmt::format("Retention left {} alone: {}", text(world), *entry.left_alone));
  }
  if (count == 0) return;
  log_.log(fmt::format("Retention: forgot {} old restore point(s) of {} and deleted {} unreferenced object file(s)",
                       count, text(world), forgotten->pruned_objects));
}

Status run_monitor(MonitorSettings settings, LogSink& log) {
  Monitor monitor(std::move(settings), log);
  CK_TRY(monitor.start());
  while (monitor.poll() == Monitor::PollResult::Continue) monitor.sleep();
  return ok();
}

}  // namespace ck

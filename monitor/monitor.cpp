#include "monitor/monitor.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "monitor/monitor_log.hpp"
#include "platform/path_text.hpp"
#include "platform/world_lock.hpp"
#include "settings/restore_work_folders.hpp"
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

// The game never deletes `session.lock` while it holds a world, so a lock
// file that is gone (deleted by hand, or by a tool that cleans worlds)
// cannot stand for a session that is still running.
bool lock_file_is_gone(const fs::path& session_lock) {
  std::error_code error;
  const auto status = fs::symlink_status(session_lock, error);
  return status.type() == fs::file_type::not_found;
}

// The world-in-use test as the monitor reads it for one world. A tracked
// world whose lock file has disappeared counts as free: left as unknown, it
// would stay tracked for ever and hold every other world's backup back.
WorldLockState monitored_state(const fs::path& world, bool tracked) {
  const fs::path session_lock = world / "session.lock";
  const WorldLockState state = world_lock_state(session_lock);
  if (state == WorldLockState::Unknown && tracked && lock_file_is_gone(session_lock)) return WorldLockState::Free;
  return state;
}

}  // namespace

void StopFlag::request() {
  {
    const std::lock_guard lock(mutex_);
    set_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool StopFlag::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, timeout, [this] { return set_.load(std::memory_order_acquire); });
}

std::vector<fs::path> collect_worlds(const std::vector<fs::path>& game_folders) {
  std::vector<std::pair<std::string, fs::path>> worlds;
  for (const auto& game_folder : game_folders) {
    std::error_code error;
    fs::directory_iterator entries(game_folder / "saves", error);
    if (error) continue;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
      if (error) break;
      std::error_code entry_error;
      if (!entries->is_directory(entry_error)) continue;
      const fs::path& world = entries->path();
      // A restore's staging or aside folder is no world to watch.
      if (is_restore_work_folder(world.filename())) continue;
      worlds.emplace_back(unicode_lowercase(text(world)), world);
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
  if (!settings_.clock) settings_.clock = unix_seconds_now;
  if (!settings_.sleep) {
    settings_.sleep = [](const StopFlag& stop, std::chrono::milliseconds interval) { stop.wait_for(interval); };
  }
}

Status Monitor::start() {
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
  log_.log(fmt::format("Monitor started from the {}.", origin_text(settings_.origin)));
  for (const auto& game_folder : settings_.game_folders) {
    log_.log(fmt::format("Watching game folder: {}", text(game_folder)));
  }
  log_.log(fmt::format("Backup destination: {}", text(settings_.backup_folder)));
  return ok();
}

Monitor::PollResult Monitor::poll() {
  if (settings_.stop->is_set()) {
    log_.log(fmt::format("Monitor stopped from the {}.", origin_text(settings_.origin)));
    return PollResult::Stopped;
  }
  const std::uint64_t now = settings_.clock();

  bool any_active = false;
  std::size_t tracked_and_listed = 0;
  for (const auto& world : collect_worlds(settings_.game_folders)) {
    const auto found = tracked_.find(world);
    if (found != tracked_.end()) ++tracked_and_listed;
    switch (monitored_state(world, found != tracked_.end())) {
      case WorldLockState::Free:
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
        any_active = true;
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
  if (any_active || any_settling) return PollResult::Continue;

  for (const auto& world : ended) {
    tracked_.erase(world);
    if (is_world_folder(world)) back_up(world);
  }
  return PollResult::Continue;
}

void Monitor::sleep() {
  settings_.sleep(*settings_.stop, settings_.poll_interval);
}

void Monitor::run_maintenance() {
  const std::size_t converted = settings_.operations.convert_legacy(settings_.backup_folder, log_);
  log_.log(fmt::format("Converted {} legacy ZIP backup(s) to verified incremental storage.", converted));
  (void)settings_.operations.consolidate(settings_.backup_folder, log_);
}

void Monitor::back_up(const fs::path& world) {
  const BackupMode style = settings_.style->get();
  auto restore_point = settings_.operations.create_snapshot(world, settings_.backup_folder, style, log_);
  if (restore_point) {
    log_.log(fmt::format("Backup complete: {} -> {}", text(world), text(*restore_point)));
    apply_retention(world, *restore_point);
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
  const auto forgotten = forget_restore_points(settings_.backup_folder, settings_.retention, options);
  if (!forgotten) {
    log_.log(fmt::format("ERROR: retention failed for {}: {}", text(world), forgotten.error().message));
    return;
  }
  std::size_t count = 0;
  for (const auto& entry : forgotten->worlds) count += entry.forgotten.size();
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

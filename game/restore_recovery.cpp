#include "game/restore_recovery.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "game/restore_work_folders.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file_lock.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A folder as the log names it: the plain form, never the \\?\ one.
std::string shown(const fs::path& path) {
  return path_to_lossy_utf8(absolute_path(path));
}

void say(LogSink* log, const std::string& line) {
  if (log != nullptr) log->log(line);
}

bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The restore's lock, when the restore no longer runs; nothing while it
// runs or when its state cannot be told (then the folder is left alone).
std::optional<std::optional<FileLock>> lock_of_finished_restore(const fs::path& lock_file) {
  if (!something_at(lock_file)) return std::optional<FileLock>{};  // no lock: nothing runs
  auto attempt = FileLock::try_acquire(lock_file);
  if (!attempt || !*attempt) return std::nullopt;
  return std::move(*attempt);
}

// A restore makes its lock file, then takes the lock, then makes its
// folders; a lock file with no folder beside it may belong to a restore in
// that first instant, so only one that is free and a minute old goes. The
// same holds for a backup's lock file (game/world_activity.hpp).
void remove_stale_lock_files(const fs::path& saves_folder, const std::optional<fs::path>& only_world) {
  constexpr auto kSettled = std::chrono::minutes(1);
  std::error_code error;
  for (fs::directory_iterator it(saves_folder, error), end; !error && it != end; it.increment(error)) {
    const auto work = parse_activity_lock_file(it->path().filename());
    if (!work || (only_world && work->world_name != *only_world)) continue;
    if (work->kind == ActivityKind::Restore &&
        (something_at(restore_staging_folder(saves_folder, work->world_name, work->count)) ||
         something_at(restore_aside_folder(saves_folder, work->world_name, work->count)))) {
      continue;  // dealt with below, with its folders
    }
    std::error_code time_error;
    const auto written = fs::last_write_time(it->path(), time_error);
    if (time_error || fs::file_time_type::clock::now() - written < kSettled) continue;
    auto attempt = FileLock::try_acquire(it->path());
    if (attempt && *attempt) remove_path_quietly(it->path());
  }
}

}  // namespace

std::size_t recover_interrupted_restores(const fs::path& saves_folder, LogSink* log,
                                         const std::optional<fs::path>& only_world) {
  std::vector<std::pair<fs::path, RestoreWorkFolder>> found;
  std::error_code error;
  for (fs::directory_iterator it(saves_folder, error), end; !error && it != end; it.increment(error)) {
    auto parsed = parse_restore_work_folder(it->path().filename());
    if (!parsed || (only_world && parsed->world_name != *only_world)) continue;
    std::error_code type_error;
    if (it->symlink_status(type_error).type() != fs::file_type::directory) continue;
    found.emplace_back(it->path(), std::move(*parsed));
  }
  // Asides first: a world is put back before anything else is judged.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.second.kind == RestoreWorkKind::Aside && b.second.kind != RestoreWorkKind::Aside;
  });

  std::size_t mended = 0;
  remove_stale_lock_files(saves_folder, only_world);
  for (const auto& [folder, work] : found) {
    const fs::path lock_file = restore_lock_file(saves_folder, work.world_name, work.count);
    auto held = lock_of_finished_restore(lock_file);
    if (!held) continue;  // its restore still runs
    const fs::path world = saves_folder / work.world_name;
    std::error_code world_error;
    const auto world_type = fs::symlink_status(world, world_error).type();
    // Something other than a folder at the world's name: the old world can
    // neither go back nor be judged replaced, so it stays as it is.
    if (work.kind == RestoreWorkKind::Aside && world_type != fs::file_type::not_found &&
        world_type != fs::file_type::directory) {
      continue;
    }
    if (work.kind == RestoreWorkKind::Aside && world_type == fs::file_type::not_found) {
      if (auto back = rename_path(folder, world); !back) {
        say(log,
            fmt::format("ERROR: could not put back {} as {}: {}", shown(folder), shown(world), back.error().message));
        continue;
      }
      say(log, fmt::format("Recovered {} from an interrupted restore", shown(world)));
      ++mended;
    } else {
      if (auto removed = remove_tree(folder); !removed) {
        say(log, fmt::format("ERROR: could not remove {} left by an interrupted restore: {}", shown(folder),
                             removed.error().message));
        continue;
      }
      say(log, fmt::format("Removed {} left by an interrupted restore", shown(folder)));
      ++mended;
    }
    // Its folders are dealt with; the lock file of a finished restore goes too.
    if (!something_at(restore_staging_folder(saves_folder, work.world_name, work.count)) &&
        !something_at(restore_aside_folder(saves_folder, work.world_name, work.count))) {
      remove_path_quietly(lock_file);
    }
  }
  return mended;
}

}  // namespace ck

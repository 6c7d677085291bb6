/*
 * Makes backups and restores of one world wait for each other through lock files beside the
 * world's folder. A claim first makes and holds its own lock file, then lists the parent folder
 * for held locks of the other kind. A backup that meets a restore drops its claim and begins
 * again, while a restore keeps its claim and waits. The returned ActivityClaim carries the lock,
 * and its release ends the announcement.
 */
#include "game/world_activity.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "game/restore_work_folders.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/world_lock.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(100);

struct Place {
  fs::path parent;
  fs::path name;
};

// Expects a resolved path: one ending in a separator would have an empty filename, and no lock
// file would match the world.
Place place_of_resolved(const fs::path& resolved) {
  return {resolved.parent_path(), resolved.filename()};
}

// "World" and "world" count as one world, so on a case-sensitive file system two such worlds
// merely wait for each other.
bool same_world(const fs::path& a, const fs::path& b) {
  return a == b || unicode_lowercase(path_to_lossy_utf8(a)) == unicode_lowercase(path_to_lossy_utf8(b));
}

// The lock files of `kind` for the world that someone holds now.
std::vector<fs::path> running(const Place& place, ActivityKind kind) {
  std::vector<fs::path> held;
  std::error_code error;
  for (fs::directory_iterator it(place.parent, error), end; !error && it != end; it.increment(error)) {
    const auto parsed = parse_activity_lock_file(it->path().filename());
    if (!parsed || parsed->kind != kind || !same_world(parsed->world_name, place.name)) continue;
    // A query that takes no lock (on POSIX), so a starting holder never
    // finds its own fresh lock file busy.
    if (world_lock_state(it->path()) == WorldLockState::Held) held.push_back(it->path());
  }
  return held;
}

// Nanoseconds since the epoch, as a starting number for a backup's lock file name; a clock set
// before 1970 gives 0 instead of wrapping to a huge value.
std::uint64_t now_count() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

// One wait step; true when the stop was asked for.
bool wait_step(const StopFlag* stop) {
  if (stop != nullptr) return stop->wait_for(kWaitStep);
  std::this_thread::sleep_for(kWaitStep);
  return false;
}

// Links are not followed, so a link that leads nowhere still occupies its name.
bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

ActivityClaim& ActivityClaim::operator=(ActivityClaim&& other) noexcept {
  if (this != &other) {
    // The claim held so far must end before its path is overwritten, or its lock file would stay
    // behind with nobody left to remove it.
    release();
    lock_file_ = std::move(other.lock_file_);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

ActivityClaim::~ActivityClaim() {
  release();
}

void ActivityClaim::release() {
  // A claim without a lock owns no file, so nothing is deleted for it, and a second release does
  // nothing.
  if (!lock_.is_held()) return;
  // The file goes while the lock is still held; in the other order another process could take the
  // lock in between and lose its file.
  remove_path_quietly(lock_file_);
  lock_.release();
}

Result<ActivityClaim> WorldActivity::claim_for_backup(const fs::path& world, LogSink* log, const StopFlag* stop) {
  const Place place = place_of_resolved(resolved_path(world));
  bool told = false;
  while (true) {
    ActivityClaim own;
    for (std::uint64_t count = now_count();; ++count) {
      const fs::path lock_file = backup_lock_file(place.parent, place.name, count);
      // A name already in use is passed over by counting up, so two backups of one world each get
      // their own file.
      if (something_at(lock_file)) continue;
      if (auto lock = FileLock::acquire(lock_file)) own = ActivityClaim(lock_file, std::move(*lock));
      break;  // a folder that takes no lock file leaves the backup unannounced
    }
    if (running(place, ActivityKind::Restore).empty()) return own;
    // A restore waits until no backup lock is held, so keeping this one while waiting for the
    // restore would block both for good.
    own.release();
    if (!told && log != nullptr) {
      log->log(fmt::format("Waiting for the restore of {} to finish before backing it up", path_to_lossy_utf8(world)));
    }
    told = true;
    // Waits without a claim, then goes back to the outer loop for a new one and a new check, since
    // another restore may have started meanwhile.
    while (!running(place, ActivityKind::Restore).empty()) {
      if (wait_step(stop)) return fail(std::string(kStoppedMessage));
    }
  }
}

Result<ActivityClaim> WorldActivity::claim_for_restore(const fs::path& resolved_world, std::uint64_t count,
                                                       LogSink* log, const StopFlag* stop) {
  const Place place = place_of_resolved(resolved_world);
  const fs::path lock_file = restore_lock_file(place.parent, place.name, count);
  auto lock = FileLock::acquire(lock_file);
  // Unlike a backup, a restore does not go on without its lock, because backups would have no sign
  // of it.
  if (!lock) return fail("lock restore {}: {}", path_to_lossy_utf8(lock_file), lock.error().message);
  ActivityClaim claim(lock_file, std::move(*lock));
  bool told = false;
  // The claim stays held during the wait, so backups that start now give way and only those
  // already running have to end. On a stop, its destructor removes the lock file.
  while (!running(place, ActivityKind::Backup).empty()) {
    if (!told && log != nullptr) {
      log->log(fmt::format("Waiting for the backup of {} to finish before restoring it",
                           path_to_lossy_utf8(resolved_world)));
    }
    told = true;
    if (wait_step(stop)) return fail(std::string(kStoppedMessage));
  }
  return claim;
}

bool WorldActivity::restore_running(const fs::path& world) {
  return !running(place_of_resolved(resolved_path(world)), ActivityKind::Restore).empty();
}

}  // namespace ck

/*
 * Takes one lock file per game folder and records in each who holds it, so that a refused monitor
 * can name the holder. acquire walks the folders in order, collecting the locks in one object; a
 * folder held by another run ends the walk with an error, while other trouble only adds a line to
 * the problems. The JSON written after each lock is what monitor_lock_holder parses, so writer and
 * reader must agree on keys and number types.
 */
#include "monitor/monitor_lock.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "platform/file.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

std::string holder_text(const MonitorHolder& holder) {
  nlohmann::ordered_json out;
  out["pid"] = holder.pid;
  out["program"] = holder.program;
  out["started"] = holder.started;
  return out.dump(2);
}

std::string local_time_text(std::uint64_t unix_seconds) {
  const LocalTime time = local_time_at(static_cast<std::int64_t>(unix_seconds));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", time.year, time.month, time.day, time.hour, time.minute,
                     time.second);
}

// Written in place: the lock belongs to this very file, which a rename
// would replace.
Status write_holder(const fs::path& lock_file, const MonitorHolder& holder) {
  const std::string text = holder_text(holder);
  auto file = CK_TRY(File::open(lock_file, File::Mode::CreateTruncate));
  CK_TRY(file.write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  return file.close();
}

}  // namespace

fs::path monitor_lock_path(const fs::path& game_folder) {
  return game_folder / path_from_utf8(kMonitorLockName);
}

std::optional<MonitorHolder> monitor_lock_holder(const fs::path& game_folder) {
  const auto text = read_whole_file(monitor_lock_path(game_folder), 64 * 1024);
  if (!text) return std::nullopt;
  // Exceptions are turned off here, so empty or half-written text gives a discarded value and thus
  // no holder.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto pid = json.find("pid");
  const auto program = json.find("program");
  const auto started = json.find("started");
  // pid must be a non-negative whole number: 1234 passes, while -5, 12.5 and "1234" leave the
  // holder unknown.
  if (pid == json.end() || !pid->is_number_unsigned() || program == json.end() || !program->is_string()) {
    return std::nullopt;
  }
  MonitorHolder holder;
  holder.pid = pid->get<std::uint64_t>();
  holder.program = program->get<std::string>();
  // A missing or mistyped start time doesn't reject the holder; it stays 0.
  if (started != json.end() && started->is_number_unsigned()) holder.started = started->get<std::uint64_t>();
  return holder;
}

Result<MonitorLock> MonitorLock::acquire(const std::vector<fs::path>& game_folders, const MonitorHolder& self) {
  MonitorLock held;
  for (const fs::path& folder : game_folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    const fs::path lock_file = monitor_lock_path(folder);
    auto attempt = FileLock::try_acquire(lock_file, FileLockUse::Record);
    // Three outcomes: an error means locking itself failed and the folder goes on unlocked, an
    // empty value means the lock is held already, and a value is the lock.
    if (!attempt) {
      held.problems_.push_back(
          fmt::format("Cannot take the monitor lock {}: {}; a second monitor of this folder would not be noticed",
                      path_to_lossy_utf8(lock_file), attempt.error().message));
      continue;
    }
    if (!*attempt) {
      const auto holder = monitor_lock_holder(folder);
      // The same folder named twice (or by two paths): this run holds it already.
      if (holder && holder->pid == self.pid && holder->started == self.started) continue;
      const std::string shown = path_to_lossy_utf8(folder);
      if (holder) {
        return fail("another monitor already watches {}: process {} ({}, started {})", shown, holder->pid,
                    holder->program, local_time_text(holder->started));
      }
      return fail("another monitor already watches {}", shown);
    }
    // The lock counts even when its text can't be written; it is kept, and only the holder's name
    // is in doubt.
    if (auto written = write_holder(lock_file, self); !written) {
      held.problems_.push_back(fmt::format("Cannot write who holds the monitor lock {}: {}",
                                           path_to_lossy_utf8(lock_file), written.error().message));
    }
    held.locks_.push_back(std::move(**attempt));
  }
  return held;
}

}  // namespace ck

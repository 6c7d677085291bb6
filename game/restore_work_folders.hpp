// The folders a restore makes beside a world while it runs, and how every
// reader of a `saves` folder tells them from worlds.
//
//   <saves>/.<name>.restore-<count>          the restore point being extracted
//   <saves>/.<name>.before-restore-<count>   the old world while the swap runs
//   <saves>/.<name>.restore-<count>.lock     held by the restore while it runs
//   <saves>/.<name>.backup-<count>.lock      held by a backup while it reads
//                                            the world (game/world_activity.hpp)
//
// <count> is a decimal number (the restore's time in nanoseconds). Neither
// is a world: an interrupted or crashed restore may leave one behind, and
// the monitor and the catalogue must not take it for a world to watch, back
// up or list.
//
// Pure functions of names; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ck {

[[nodiscard]] std::filesystem::path restore_staging_folder(const std::filesystem::path& parent,
                                                           const std::filesystem::path& world_name,
                                                           std::uint64_t count);
[[nodiscard]] std::filesystem::path restore_aside_folder(const std::filesystem::path& parent,
                                                         const std::filesystem::path& world_name, std::uint64_t count);

[[nodiscard]] std::filesystem::path restore_lock_file(const std::filesystem::path& parent,
                                                      const std::filesystem::path& world_name, std::uint64_t count);

[[nodiscard]] std::filesystem::path backup_lock_file(const std::filesystem::path& parent,
                                                     const std::filesystem::path& world_name, std::uint64_t count);

enum class RestoreWorkKind { Staging, Aside };

struct RestoreWorkFolder {
  RestoreWorkKind kind = RestoreWorkKind::Staging;
  std::filesystem::path world_name;  // native form, as the world folder is named
  std::uint64_t count = 0;
};

// What a folder's own name says about it, when it has either form above.
[[nodiscard]] std::optional<RestoreWorkFolder> parse_restore_work_folder(const std::filesystem::path& name);

enum class ActivityKind { Restore, Backup };

struct ActivityLockFile {
  ActivityKind kind = ActivityKind::Restore;
  std::filesystem::path world_name;  // native form
  std::uint64_t count = 0;
};

// What a lock file's own name says, when it has either lock form above.
[[nodiscard]] std::optional<ActivityLockFile> parse_activity_lock_file(const std::filesystem::path& name);

// Whether a folder's own name (no parent) has either form above.
[[nodiscard]] bool is_restore_work_folder(const std::filesystem::path& name);

}  // namespace ck

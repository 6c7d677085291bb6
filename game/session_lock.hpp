// The world's `session.lock`: the file through which the game says that it
// has a world open. Everything that asks whether the game holds a world, or
// that has to treat the lock file apart from the world's data, names it
// here.
//
//   - Java Edition 1.16 and later (and servers) write "☃" into it and hold an
//     operating-system lock on it for as long as the world is open
//     (platform/world_lock.hpp asks about that lock);
//   - earlier versions write the time they opened the world (8 bytes) and
//     lock nothing (game/legacy_session.hpp);
//   - the game never deletes it, so a lock file that is gone cannot stand
//     for a world that is still open.
//
// Plain queries of the file system; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world_lock.hpp"

namespace ck {

inline constexpr std::string_view kSessionLockName = "session.lock";

// <world>/session.lock.
[[nodiscard]] std::filesystem::path session_lock_of(const std::filesystem::path& world_folder);

// The world-in-use test on the world's session.lock.
[[nodiscard]] WorldLockState world_use_state(const std::filesystem::path& world_folder);

// True when the world's session.lock does not exist at all (not even as a
// link that leads nowhere).
[[nodiscard]] bool session_lock_is_gone(const std::filesystem::path& world_folder);

// The world-relative paths a backup of the world leaves out: its session.lock
// while the game holds the world (a backup over a running server's console).
// The lock is the game's, not world data, the game writes it anew whenever
// it opens the world, and on Windows the game's lock makes it unreadable.
[[nodiscard]] std::vector<std::string> files_left_out_of_backup(const std::filesystem::path& world_folder);

}  // namespace ck

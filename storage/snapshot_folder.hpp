// The folder that holds one world's restore points, and how two worlds
// never share one:
//
//   <backup folder>/<game id>/<folder>/.cairnkeep-world.json   {"world": "<name>"}
//
// The folder's name is the world's name under the file-name rules of every
// system the backup folder may be read on (portable_folder_name), so that a
// backup folder written on Linux can be copied to Windows or to an exFAT or
// NTFS drive. Two worlds can then map to one name: "a:b" and "a_b", or
// "World" and "world" on a file system that does not tell letter case apart
// (Windows, exFAT, NTFS from Linux). So every folder records the world it
// belongs to (its exact name; "world_bytes" in hex beside a lossy "world"
// when the name is not Unicode), and a second world whose name collides gets
// a folder of its own, "<name> (2)", "<name> (3)", … A folder without a
// record, made by an earlier version under the world's exact name, belongs
// to the world of exactly that name (as the folder's listing spells it) and
// gets its record on that world's next backup. A record that cannot be read
// makes the folder no world's: it is never shared on a guess.
//
// claim_snapshot_folder makes and records; callers hold the backup-folder
// lock. The others only read. Safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ck {

inline constexpr const char* kWorldRecordName = ".cairnkeep-world.json";

// The name under the file-name rules: each of " * / : < > ? \ | and every
// character below U+0020 becomes _, trailing dots and spaces go, "World"
// when nothing is left, and a Windows device name (CON, NUL, COM1, …, also
// with an extension) gets a _ after it. Lossy UTF-8 where the name is not
// Unicode.
[[nodiscard]] std::string portable_folder_name(const std::filesystem::path& world_name);

// The world's folder in `game_subfolder` (<backup folder>/<game id>), made
// and recorded when the world has none yet. Fails with "create snapshot
// directory {}: {}" or "record the world of {}: {}".
[[nodiscard]] Result<std::filesystem::path> claim_snapshot_folder(const std::filesystem::path& game_subfolder,
                                                                  const std::filesystem::path& world_name);

// The world's folder, when it has one.
[[nodiscard]] std::optional<std::filesystem::path> find_snapshot_folder(const std::filesystem::path& game_subfolder,
                                                                        const std::filesystem::path& world_name);

// The folder of the world's restore points in the backup folder
// (find_snapshot_folder in its game subfolder), when it has one: the one
// place that joins them, for every reader.
struct WorldLocation;
[[nodiscard]] std::optional<std::filesystem::path> snapshot_folder_of(const std::filesystem::path& backup_folder,
                                                                      const WorldLocation& location);

// Whose restore points a folder of `game_subfolder` holds: its record's
// world, the folder's own name when it has no record, nothing when its
// record cannot be read.
[[nodiscard]] std::optional<std::filesystem::path> snapshot_folder_world(const std::filesystem::path& folder);

}  // namespace ck

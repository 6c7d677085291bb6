// The free-space check a restore makes before it writes anything: the
// safety backup (at most the world's size: the store only ever adds
// compressed, deduplicated objects) goes to the backup folder's disk, and
// the staged world (the restore point's content) to the world's disk. When
// both are the same disk, it must hold the sum.
//
// Refuses with "not enough free space to restore this world: {} needed, {}
// free on {}", sizes as megabytes_text gives them. Safe from any thread; it only reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace ck {

// The bytes of every file the restore point rebuilds.
[[nodiscard]] Result<std::uint64_t> restore_point_content_size(const std::filesystem::path& restore_point);

// `world_folder`'s parent must exist; the backup folder need not yet.
[[nodiscard]] Status check_restore_space(const std::filesystem::path& restore_point,
                                         const std::filesystem::path& world_folder,
                                         const std::filesystem::path& backup_folder, bool world_exists);

// "12.3 MB" (decimal megabytes, one decimal); "950 bytes" below a megabyte.
[[nodiscard]] std::string megabytes_text(std::uint64_t bytes);

}  // namespace ck

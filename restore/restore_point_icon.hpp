// Reading a world's icon.png out of a restore point, for the catalogue's
// preview when the world folder has no readable icon of its own.
//
// A snapshot manifest gives the file whose path is exactly "icon.png"; each
// of its chunks is read from the manifest's store and checked for length and
// SHA-256, then the whole file against its length and SHA-256. A ZIP backup
// gives the entry that extraction would write as "icon.png" (one folder
// down when the world folder was zipped on top). Reads only; safe from any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.hpp"

namespace ck {

// Icons above this size are not read: a preview is a small picture, and the
// catalogue runs on the user-interface thread.
inline constexpr std::uint64_t kMaxIconBytes = 16 * 1024 * 1024;

// The bytes of icon.png in the restore point (a ".ckp" manifest, otherwise a
// ZIP backup), or the first failure.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_restore_point_icon(const std::filesystem::path& restore_point);

}  // namespace ck

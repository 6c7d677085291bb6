// Finding the manifests of a backup folder: a recursive walk that does not
// follow links and yields every entry whose extension is exactly ".ckp" and
// that is not a folder (a link to a manifest counts, a dangling one too, so
// that nobody mistakes an unreadable restore point for an absent one).
//
// Safe from any thread; the caller decides whether it needs the backup lock.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"

namespace ck {

struct ManifestListing {
  std::vector<std::filesystem::path> manifests;  // sorted by path
  // The first folder that could not be listed ("list {}: {}"), if any; the
  // manifests found elsewhere are still in `manifests`.
  std::optional<Error> error;
};

[[nodiscard]] ManifestListing find_manifests(const std::filesystem::path& backup_folder);

}  // namespace ck

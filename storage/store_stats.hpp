// Figures of a backup folder: how many worlds and restore points it holds,
// how many bytes those restore points describe, and how many bytes their
// object stores take on disk. Reads only; takes no lock (manifests and
// objects appear by rename). Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ck {

struct StoreStats {
  std::uint64_t worlds = 0;                // world snapshot folders holding a readable manifest
  std::uint64_t restore_points = 0;        // readable manifests
  std::uint64_t unreadable_manifests = 0;  // ".ckp" files that fail to read or validate
  std::uint64_t logical_bytes = 0;         // sum of the file lengths the readable manifests name
  std::uint64_t stored_bytes = 0;          // size of every file in every object store of the folder
  // logical_bytes / stored_bytes, 0 when nothing is stored.
  [[nodiscard]] double dedup_ratio() const;
};

[[nodiscard]] StoreStats store_stats(const std::filesystem::path& backup_folder);

}  // namespace ck

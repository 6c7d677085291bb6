// The order of a world's restore points, newest first: the one order that
// the catalogue, `list`, WORLD:N and WORLD:latest, the backup summary and
// retention share.
//
// A restore point's time is when it was made: a manifest's "created" time
// (storage/manifest.hpp, read from the file's first bytes), else, for
// manifests of earlier versions and legacy ZIPs, the file's modification
// time. A copy of the backup folder, or a clock that was wrong for a while,
// changes files' times but not "created". Equal times are told apart by
// creation order as the names record it: the date and time of a dated name
// ("... DD-MM-YYYY HHMM hrs"), then its number (" (2)", " (converted 3)"),
// then the name itself; restore points without a time come last, in walk
// order.
//
// A ManifestHeadCache keeps what the manifests' first bytes said, keyed by
// the file's path, size and modification time, so that a rebuild over
// unchanged folders reads no manifest again; it belongs to one thread at a
// time. The functions are safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/backup_tree.hpp"
#include "storage/manifest.hpp"

namespace ck {

class ManifestHeadCache {
 public:
  // The head read from the file at `path` when it had this size and time.
  [[nodiscard]] const ManifestHead* find(const std::filesystem::path& path, std::uint64_t size,
                                         std::filesystem::file_time_type modified);
  void insert(const std::filesystem::path& path, std::uint64_t size, std::filesystem::file_time_type modified,
              ManifestHead head);
  // Ends one build: entries that it did not use are dropped.
  void finish_build();

 private:
  struct Entry {
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified;
    ManifestHead head;
  };
  std::unordered_map<std::filesystem::path::string_type, Entry> current_;
  std::unordered_map<std::filesystem::path::string_type, Entry> previous_;
};

// The head of a manifest restore point (nothing for a legacy ZIP or one
// that cannot be read).
[[nodiscard]] ManifestHead restore_point_head(const FoundRestorePoint& point, ManifestHeadCache* cache = nullptr);

// Fills each point's `made` and `links_left_out` and sorts them newest
// first (stable).
void sort_newest_first(std::vector<FoundRestorePoint>& points, ManifestHeadCache* cache = nullptr);

// Nanoseconds since 1970 (UTC) as a file time, and back.
[[nodiscard]] std::filesystem::file_time_type file_time_of_unix_ns(std::int64_t unix_nanoseconds);
[[nodiscard]] std::int64_t unix_seconds_of(std::filesystem::file_time_type time);

}  // namespace ck

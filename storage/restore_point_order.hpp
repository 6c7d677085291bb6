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
// A MadeTimeCache keeps the times read, keyed by the file's path, size and
// modification time, so that a rebuild over unchanged folders reads no
// manifest again; it belongs to one thread at a time. The functions are
// safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/backup_tree.hpp"

namespace ck {

class MadeTimeCache {
 public:
  struct Key {
    std::filesystem::path::string_type path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type::rep modified = 0;
    auto operator<=>(const Key&) const = default;
  };
  [[nodiscard]] const std::optional<std::int64_t>* find(const Key& key);
  void insert(const Key& key, std::optional<std::int64_t> created);
  // Ends one build: entries that it did not use are dropped.
  void finish_build();

 private:
  std::map<Key, std::optional<std::int64_t>> current_;
  std::map<Key, std::optional<std::int64_t>> previous_;
};

// When the restore point was made; nothing when neither time is known.
[[nodiscard]] std::optional<std::filesystem::file_time_type> restore_point_made(const FoundRestorePoint& point,
                                                                                MadeTimeCache* cache = nullptr);

// Fills each point's `made` and sorts them newest first (stable).
void sort_newest_first(std::vector<FoundRestorePoint>& points, MadeTimeCache* cache = nullptr);

// Nanoseconds since 1970 (UTC) as a file time, and back.
[[nodiscard]] std::filesystem::file_time_type file_time_of_unix_ns(std::int64_t unix_nanoseconds);
[[nodiscard]] std::int64_t unix_seconds_of(std::filesystem::file_time_type time);

}  // namespace ck

// The prune cache: what each manifest of a backup folder references, so that
// a prune need not read and validate again the manifests that have not
// changed since the last one. Kept in <backup folder>/.cairnkeep-prune-cache
// (outside the object store and ignored by the backup-folder walk).
//
// An entry is keyed by the manifest's path as the walk gives it (its bytes) and its
// FileStamp (size, modification time, change time, identity), and holds
// whether the manifest uses the shared store and the digests of its chunks.
// An entry is trusted only when the manifest's stamp now is equal to it, the
// file system keeps change times, and both times lie at least `settle`
// before the cache file's own modification time (a manifest changed within
// the same tick of the clock as it was read could otherwise keep its stamp).
// Anything else (no cache, a damaged, truncated or foreign file, a stale
// entry) means the manifest is read again, so a prune with the cache gives
// exactly the result of one without it.
//
// Format: "CKPRUNE" 0x01; the digest table (u32 count, 32 bytes each); the
// entries (u32 count; each: u32 key length, key bytes, u64 size, i64
// modified ns, i64 changed ns, u64 device, u64 file id, u8 uses shared, u32
// reference count, u32 encoded length, the sorted table indices as LEB128
// deltas); then the SHA-256 of everything before it. Little-endian. Written
// by temporary file, flush and rename, under the backup-folder lock.
//
// Used by pruning only, under the backup-folder lock; one thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "platform/file_stamp.hpp"

namespace ck {

using RawDigest = std::array<std::uint8_t, 32>;

[[nodiscard]] std::filesystem::path prune_cache_path(const std::filesystem::path& backup_folder);

// The key of a manifest: its path's own bytes, exactly as the walk gave it.
[[nodiscard]] std::string prune_cache_key(const std::filesystem::path& manifest_path);

class PruneCache {
 public:
  struct Entry {
    FileStamp stamp;
    bool uses_shared = false;
    std::vector<std::uint32_t> refs;  // sorted, unique indices into the table
  };

  // The cache of the backup folder; empty when it is missing or not sound.
  [[nodiscard]] static PruneCache load(const std::filesystem::path& backup_folder, std::chrono::nanoseconds settle);

  // The entry for `key` if it may be trusted for a manifest whose stamp is `now`.
  [[nodiscard]] const Entry* trusted(const std::string& key, const FileStamp& now) const;

  [[nodiscard]] const std::vector<RawDigest>& table() const { return table_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  friend class PruneCacheBuilder;
  std::vector<RawDigest> table_;
  std::unordered_map<std::string, Entry> entries_;
  std::int64_t written_ns_ = 0;
  std::int64_t settle_ns_ = 0;
};

// The next cache: the entries of this prune, in walk order.
class PruneCacheBuilder {
 public:
  explicit PruneCacheBuilder(const PruneCache& previous) : previous_(previous) {}

  // A manifest whose entry was trusted: kept as it is.
  void keep(const std::string& key, const PruneCache::Entry& entry);
  // A manifest read now: its lowercase digest texts (validated manifests).
  void add(const std::string& key, const FileStamp& stamp, bool uses_shared, std::span<const std::string> digests);

  // Writes the cache (temporary file, flush, rename). Failure: the system's text.
  [[nodiscard]] Status save(const std::filesystem::path& backup_folder);

 private:
  struct Pending {
    std::string key;
    FileStamp stamp;
    bool uses_shared = false;
    std::vector<std::uint32_t> refs;
  };
  std::uint32_t index_of(const RawDigest& digest);

  const PruneCache& previous_;
  std::vector<RawDigest> extra_;  // digests not in the previous table, appended after it
  std::optional<std::unordered_map<std::string, std::uint32_t>> index_;
  std::vector<Pending> entries_;
};

// The 32 bytes of a 64-digit hexadecimal text; nothing for any other text.
[[nodiscard]] std::optional<RawDigest> parse_digest(std::string_view text);

}  // namespace ck

#include "storage/prune.hpp"

#include <unordered_set>

#include "base/hex.hpp"
#include "platform/file_stamp.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/backup_tree.hpp"
#include "storage/manifest.hpp"
#include "storage/prune_cache.hpp"
#include "storage/store_layout.hpp"

namespace ck {

namespace fs = std::filesystem;

namespace {

// Every digest that a manifest of the backup folder needs from the shared
// store. Manifests whose cache entry is trusted are not read again; the
// others are read and validated, and the cache is rewritten with what this
// run saw (its failure to write only costs the next prune time).
Result<std::unordered_set<std::string>> referenced_digests(const fs::path& backup_folder, const PruneOptions& options) {
  BackupTree tree = walk_backup_tree(backup_folder);
  if (tree.error) return std::unexpected(std::move(*tree.error));

  const PruneCache cache = options.use_cache ? PruneCache::load(backup_folder, options.cache_settle) : PruneCache{};
  PruneCacheBuilder next(cache);
  std::vector<bool> cached_referenced(cache.table().size(), false);
  const fs::path shared = shared_store_path(backup_folder).lexically_normal();
  std::unordered_set<std::string> referenced;
  std::vector<std::string> digests;
  for (const FoundRestorePoint& found : tree.restore_points) {
    if (found.kind != RestorePointKind::Manifest) continue;
    CK_TRY(check_stop(options.stop));
    const fs::path& path = found.path;
    if (found.unreadable) return fail("{}: {}", path_to_lossy_utf8(path), *found.unreadable);
    // The stamp is taken before the manifest is read: a manifest that
    // changes in between is recorded with its old stamp and read again next
    // time, never the other way round.
    const auto stamp = options.use_cache ? file_stamp(path) : Result<FileStamp>(fail("no cache"));
    const std::string key = prune_cache_key(path);
    if (stamp) {
      if (const PruneCache::Entry* entry = cache.trusted(key, *stamp)) {
        if (entry->uses_shared) {
          for (const std::uint32_t index : entry->refs) cached_referenced[index] = true;
        }
        next.keep(key, *entry);
        continue;
      }
    }
    auto manifest = read_found_manifest(found);
    if (!manifest) return fail("{}: {}", path_to_lossy_utf8(path), manifest.error().message);
    bool uses_shared = manifest->store_scope != kScopeLocal;
    if (!uses_shared) {
      const auto own = store_for_manifest(path, manifest->store_scope);
      uses_shared = own && own->lexically_normal() == shared;
    }
    digests.clear();
    for (const SnapshotFile& file : manifest->files) {
      for (const SnapshotChunk& chunk : file.chunks) digests.push_back(ascii_lowercase(chunk.sha256));
    }
    if (uses_shared) referenced.insert(digests.begin(), digests.end());
    if (stamp) next.add(key, *stamp, uses_shared, digests);
  }
  for (std::size_t i = 0; i < cached_referenced.size(); ++i) {
    if (cached_referenced[i]) referenced.insert(to_lower_hex(cache.table()[i]));
  }
  if (options.use_cache) (void)next.save(backup_folder);
  return referenced;
}

// Every file of the store (folders and links skipped) that no manifest needs.
Result<std::vector<fs::path>> unreferenced_files(const fs::path& store,
                                                 const std::unordered_set<std::string>& referenced) {
  std::vector<fs::path> doomed;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(store, ec))) {
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return fail("list {}: {}", path_to_lossy_utf8(store), ec.message());
    }
    return doomed;
  }
  fs::recursive_directory_iterator it(store, fs::directory_options::none, ec);
  if (ec) return fail("list {}: {}", path_to_lossy_utf8(store), ec.message());
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    const fs::file_status status = entry.symlink_status(type_ec);
    if (type_ec) return fail("list {}: {}", path_to_lossy_utf8(entry.path()), type_ec.message());
    if (!fs::is_directory(status) && !fs::is_symlink(status)) {
      const auto stem = path_to_utf8(entry.path().stem());
      if (stem && !referenced.contains(*stem)) doomed.push_back(entry.path());
    }
    const fs::path current = entry.path();
    it.increment(ec);
    if (ec) return fail("list {}: {}", path_to_lossy_utf8(current), ec.message());
  }
  return doomed;
}

}  // namespace

Result<PruneResult> prune_shared_store_report_locked(const fs::path& backup_folder, const BackupLock&, bool dry_run,
                                                     const PruneOptions& options) {
  // Plan first: nothing is deleted unless every manifest and folder was read.
  const auto referenced = CK_TRY(referenced_digests(backup_folder, options));
  const auto doomed = CK_TRY(unreferenced_files(shared_store_path(backup_folder), referenced));
  PruneResult result;
  for (const fs::path& file : doomed) {
    // Each deletion stands on its own; a stop leaves the rest for the next prune.
    if (stop_requested(options.stop)) break;
    std::error_code size_error;
    const std::uint64_t size = fs::file_size(file, size_error);
    // A file that cannot be removed now is still unreferenced next time.
    const bool gone = dry_run || [&file] {
      auto removed = remove_path(file);
      return removed && *removed;
    }();
    if (gone) {
      ++result.files;
      if (!size_error) result.bytes += size;
    }
  }
  return result;
}

Result<std::size_t> try_prune_shared_store_locked(const fs::path& backup_folder, const BackupLock& held,
                                                  const PruneOptions& options) {
  return CK_TRY(prune_shared_store_report_locked(backup_folder, held, false, options)).files;
}

std::size_t prune_shared_store_locked(const fs::path& backup_folder, const BackupLock& held, const StopFlag* stop) {
  PruneOptions options;
  options.stop = stop;
  return try_prune_shared_store_locked(backup_folder, held, options).value_or(0);
}

}  // namespace ck

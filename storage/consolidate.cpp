#include "storage/consolidate.hpp"

#include <map>
#include <set>
#include <utility>

#include "base/hex.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/backup_lock.hpp"
#include "storage/backup_tree.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/prune.hpp"
#include "storage/store_layout.hpp"

namespace ck {

namespace fs = std::filesystem;

namespace {

// The distinct objects a manifest names: lowercase digest and length.
std::set<std::pair<std::string, std::uint64_t>> objects_of(const SnapshotManifest& manifest) {
  std::set<std::pair<std::string, std::uint64_t>> objects;
  for (const SnapshotFile& file : manifest.files) {
    for (const SnapshotChunk& chunk : file.chunks) objects.emplace(ascii_lowercase(chunk.sha256), chunk.length);
  }
  return objects;
}

// Makes the shared store hold a verified copy of every object of the manifest.
Status copy_objects(const SnapshotManifest& manifest, const fs::path& local_store, const fs::path& shared_store,
                    const StopFlag* stop) {
  for (const auto& [digest, length] : objects_of(manifest)) {
    CK_TRY(check_stop(stop));
    const fs::path target = object_path(shared_store, digest);
    std::error_code ec;
    if (fs::exists(target, ec) && verify_object(target, digest, length)) continue;

    const fs::path source = object_path(local_store, digest);
    const std::vector<std::uint8_t> bytes = CK_TRY(read_object(source));
    const std::string actual = CK_TRY(sha256_hex(bytes));
    if (bytes.size() != length || actual != digest) {
      return fail("backup object failed integrity check: {}", path_to_lossy_utf8(source));
    }
    // Replaces a damaged object by rename, only once the copy has verified.
    CK_TRY(write_object(target, digest, bytes));
  }
  return ok();
}

// Writes the version-3 form beside the manifest, reads it back, verifies
// every object it names where it says they are, and renames it into place.
// The rewritten manifest keeps the old one's modification time: the
// catalogue orders restore points by it, and the backup is as old as it was.
Status rewrite_as_shared(const SnapshotManifest& manifest, const fs::path& path) {
  SnapshotManifest shared = manifest;
  shared.version = kManifestVersionShared;
  shared.store_scope = std::string(kScopeShared);

  std::error_code time_error;
  const auto saved_at = fs::last_write_time(path, time_error);
  if (time_error) return fail("read snapshot time: {}", time_error.message());

  const fs::path temporary = CK_TRY(write_temporary_manifest(shared, path));
  const auto checked = [&]() -> Status {
    std::error_code error;
    fs::last_write_time(temporary, saved_at, error);
    if (error) return fail("keep snapshot time: {}", error.message());
    const SnapshotManifest reread = CK_TRY(read_manifest(temporary));
    if (reread != shared) return fail("the rewritten manifest does not read back as written");
    const auto store = store_for_manifest(path, reread.store_scope);
    if (!store) return fail("could not resolve snapshot object store");
    for (const auto& [digest, length] : objects_of(reread)) {
      CK_TRY(verify_object(object_path(*store, digest), digest, length));
    }
    return ok();
  }();
  if (!checked) {
    remove_path_quietly(temporary);
    return checked;
  }
  return commit_manifest(temporary, path);
}

void log_failure(LogSink& log, std::string_view line_template, const fs::path& manifest, const Error& cause) {
  log.log(fmt::format(fmt::runtime(line_template), path_to_lossy_utf8(manifest)));
  log.log(fmt::format("  {}", cause.message));
}

fs::path normal(const fs::path& path) {
  return path.lexically_normal();
}

}  // namespace

std::size_t consolidate_stores_locked(const fs::path& backup_folder, const BackupLock& held, LogSink& log,
                                      const StopFlag* stop, std::size_t* failures) {
  std::size_t errors = 0;
  const fs::path shared_store = normal(shared_store_path(backup_folder));
  BackupTree tree = walk_backup_tree(backup_folder);

  // Stores that some manifest still needs (or might, when it cannot be read),
  // and the local stores whose manifests were all moved to the shared store.
  std::set<fs::path> still_used;
  std::set<fs::path> emptied;
  std::set<fs::path> sharing_folders;

  for (const FoundRestorePoint& found : tree.restore_points) {
    if (found.kind != RestorePointKind::Manifest) continue;
    const fs::path& path = found.path;
    // A manifest not reached keeps its store: nothing below removes it.
    const bool stopped = stop_requested(stop);
    auto manifest = stopped ? Result<SnapshotManifest>(fail(std::string(kStoppedMessage))) : read_found_manifest(found);
    if (!manifest) {
      for (const std::string_view scope : {kScopeLocal, kScopeShared}) {
        if (const auto store = store_for_manifest(path, scope)) still_used.insert(normal(*store));
      }
      continue;
    }
    const auto store = store_for_manifest(path, manifest->store_scope);
    const auto shared_for_it = store_for_manifest(path, kScopeShared);
    // A restore point in a folder linked into the backup folder stays where
    // the user put it: its data is not moved onto this folder's disk.
    const bool convertible = !found.through_link && manifest->version == kManifestVersionLocal &&
                             manifest->store_scope == kScopeLocal && store && shared_for_it &&
                             normal(*shared_for_it) == shared_store;
    if (convertible) {
      if (const auto copied = copy_objects(*manifest, *store, shared_store, stop); !copied) {
        if (!stop_requested(stop)) {
          ++errors;
          log_failure(log, "ERROR: could not consolidate snapshot {}; local data kept", path, copied.error());
        }
      } else if (const auto rewritten = rewrite_as_shared(*manifest, path); !rewritten) {
        ++errors;
        log_failure(log, "ERROR: could not update snapshot {}; local data kept", path, rewritten.error());
      } else {
        emptied.insert(normal(*store));
        sharing_folders.insert(normal(path.parent_path()));
        continue;
      }
    }
    if (store) {
      still_used.insert(normal(*store));
      if (normal(*store) == shared_store) sharing_folders.insert(normal(path.parent_path()));
    }
  }

  if (tree.error) {
    ++errors;
    log.log(fmt::format("ERROR: {}; local backup stores kept", tree.error->message));
  } else {
    for (const fs::path& local_store : emptied) {
      if (still_used.contains(local_store) || local_store == shared_store) continue;
      if (auto removed = remove_tree(local_store); !removed) {
        ++errors;
        log.log(fmt::format("ERROR: could not remove local store {}: {}", path_to_lossy_utf8(local_store),
                            removed.error().message));
      }
    }
  }

  log.log(fmt::format("Shared verified backup chunks across {} world folder(s).", sharing_folders.size()));
  (void)prune_shared_store_locked(backup_folder, held, stop);
  if (failures != nullptr) *failures = errors;
  return sharing_folders.size();
}

std::size_t consolidate_stores(const fs::path& backup_folder, LogSink& log, const StopFlag* stop,
                               std::size_t* failures) {
  if (failures != nullptr) *failures = 0;
  std::error_code ec;
  if (!fs::is_directory(backup_folder, ec)) {
    log.log("Shared verified backup chunks across 0 world folder(s).");
    return 0;
  }
  auto lock = BackupLock::acquire(backup_folder, &log, stop);
  if (!lock) {
    if (!stop_requested(stop)) {
      if (failures != nullptr) *failures = 1;
      log.log(fmt::format("ERROR: {}", lock.error().message));
    }
    return 0;
  }
  return consolidate_stores_locked(backup_folder, *lock, log, stop, failures);
}

}  // namespace ck

/*
 * Turns one walk of the backup folder into the list of manifests with their digests, taking a
 * digest from the previous scan when the file's stamp still matches. A problem with one manifest
 * is collected and the walk's result is still worked through, so the caller gets a partial answer
 * rather than an error. A manifest can therefore be in the names and yet not in the files or
 * records.
 */
#include "offsite/local_manifests.hpp"

#include <fmt/format.h>

#include "offsite/offsite_layout.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/backup_tree.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

// Manifests are small; a larger file is no manifest of ours.
constexpr std::uint64_t kManifestMaximum = 1ull << 30;

std::optional<std::int64_t> unix_seconds(const std::optional<fs::file_time_type>& time) {
  if (!time) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(*time).time_since_epoch())
      .count();
}

}  // namespace

Result<std::string> file_sha256(const fs::path& path) {
  // The whole file is held in memory while it is hashed, with the size limit passed to the read.
  const std::string bytes = CK_TRY(read_whole_file(path, kManifestMaximum));
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

LocalManifests scan_local_manifests(const fs::path& backup_folder,
                                    const std::map<std::string, LocalManifest>& previous) {
  LocalManifests result;
  const BackupTree tree = walk_backup_tree(backup_folder);
  if (tree.error) {
    result.complete = false;
    result.problems.push_back(*tree.error);
  }
  for (const FoundRestorePoint& found : tree.restore_points) {
    if (found.kind != RestorePointKind::Manifest) continue;
    auto relative = relative_text(found.path, backup_folder);
    if (!relative || classify_target_file(*relative) != TargetFileKind::Manifest) {
      result.problems.push_back(
          Error{fmt::format("{}: its name cannot go off-site (not valid Unicode)", path_to_lossy_utf8(found.path))});
      result.complete = false;  // a restore point the target cannot name must not look forgotten
      continue;
    }
    // Entered before anything is read, so an unreadable manifest still counts as present.
    result.names.insert(*relative);
    if (found.unreadable) {
      result.problems.push_back(Error{fmt::format("{}: {}", path_to_lossy_utf8(found.path), *found.unreadable)});
      continue;
    }
    LocalManifestFile file{*relative, found.path, {}, found.size, unix_seconds(found.modified)};
    // Taken before hashing: if the file changes during the read, the older stamp is recorded and
    // the next scan sees a difference.
    const auto stamp = file_stamp(found.path);
    const auto known = previous.find(*relative);
    // A change time of 0 counts as not known, and then the file is hashed even if the rest of the
    // stamp is equal.
    if (stamp && stamp->changed_ns != 0 && known != previous.end() && known->second.stamp == *stamp &&
        !known->second.sha256.empty()) {
      file.sha256 = known->second.sha256;
    } else {
      auto digest = file_sha256(found.path);
      if (!digest) {
        result.problems.push_back(Error{fmt::format("{}: {}", path_to_lossy_utf8(found.path), digest.error().message)});
        continue;
      }
      file.sha256 = std::move(*digest);
    }
    // Without a stamp the manifest is still returned, with the size from the walk, but gets no
    // record, so the next scan hashes it again.
    if (stamp) {
      file.size = stamp->size;
      result.records[*relative] = LocalManifest{*stamp, file.sha256};
    }
    result.files.push_back(std::move(file));
  }
  return result;
}

}  // namespace ck::offsite

// OffsiteState: what this backup folder knows of its off-site copy, kept in
// <backup folder>/.cairnkeep-offsite/state.json between syncs:
//   - the target it describes (a state of another target is not used);
//   - the target's files as last seen: objects with their sizes, manifests
//     with their size, time and (once known) the SHA-256 of their bytes,
//     whether this backup folder ever held them (`had_locally`) and since
//     when it no longer does (`missing_since`), and leftovers to remove;
//   - when the target was last listed, and whether the record may be
//     trusted (false from the start of a transfer until it ended cleanly,
//     so that a sync cut short lists the target again);
//   - the local manifests as last read: their stamp (platform/file_stamp.hpp)
//     and the SHA-256 of their bytes, so that an unchanged manifest is not
//     read again.
// Only manifests that this backup folder held are ever deleted from the
// target (late deletion): a target's manifests of another computer, or all
// of them after the backup folder itself was lost with this file, are kept.
// Deleting the file is always safe: the next sync lists the target again
// and deletes nothing it has not seen here first.
//
// The file is JSON written by temporary file, flush and rename. A missing,
// damaged or foreign file loads as an empty state. Used under the sync lock
// (offsite_layout.hpp), by one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "base/result.hpp"
#include "offsite/target.hpp"
#include "platform/file_stamp.hpp"

namespace ck::offsite {

struct OffsiteManifest {
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // Unix seconds
  std::string sha256;                    // of the file's bytes; empty while unknown
  bool had_locally = false;
  std::optional<std::int64_t> missing_since;  // Unix seconds
  friend bool operator==(const OffsiteManifest&, const OffsiteManifest&) = default;
};

struct LocalManifest {
  FileStamp stamp;
  std::string sha256;
  friend bool operator==(const LocalManifest&, const LocalManifest&) = default;
};

struct OffsiteState {
  std::string target;
  std::int64_t listed_at = 0;  // Unix seconds; 0 = never
  bool trusted = false;
  std::map<std::string, std::uint64_t> objects;  // relative path -> size
  std::map<std::string, OffsiteManifest> manifests;
  std::set<std::string> leftovers;
  std::map<std::string, LocalManifest> local;
  friend bool operator==(const OffsiteState&, const OffsiteState&) = default;
};

// Replaces what the state says the target holds with a fresh listing taken
// at `now`: known manifests keep their SHA-256 when their size is
// unchanged, and `had_locally` and `missing_since` in any case; unsafe or
// foreign paths are left out.
void record_listing(OffsiteState& state, std::span<const TargetFile> files, std::int64_t now);

// The state of the backup folder's off-site copy on `target`: an empty one
// (naming `target`) when the file is missing, damaged or of another target.
[[nodiscard]] OffsiteState load_offsite_state(const std::filesystem::path& backup_folder, const std::string& target);
[[nodiscard]] Status save_offsite_state(const std::filesystem::path& backup_folder, const OffsiteState& state);

}  // namespace ck::offsite

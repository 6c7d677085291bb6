// Snapshot manifests: the records of one restore point, their exact JSON
// bytes, and the validating reader that every consumer of a backup goes
// through.
//
// Invariants: a manifest returned by parse_manifest or read_manifest has
// passed every check of validate_manifest, so its paths are safe relative
// paths (storage/safe_path.hpp), unique after Unicode lowercasing, its
// digests are 64 hexadecimal digits of either case, every chunk is non-empty
// and the chunks of each file add up to its length. A manifest file only
// takes its final name by a durable rename of a complete, flushed file.
//
// Pure functions and independent file operations; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

inline constexpr std::string_view kManifestFormat = "Cairnkeep snapshot";
inline constexpr std::uint64_t kManifestVersionLocal = 2;   // may use a local store
inline constexpr std::uint64_t kManifestVersionShared = 3;  // always the shared store
inline constexpr std::string_view kScopeShared = "shared";
inline constexpr std::string_view kScopeLocal = "local";
inline constexpr std::string_view kOriginSafetyBackup = "safety backup";
inline constexpr std::string_view kOriginConvertedZip = "converted ZIP";

struct SnapshotChunk {
  std::uint64_t length = 0;
  std::string sha256;

  friend bool operator==(const SnapshotChunk&, const SnapshotChunk&) = default;
};

struct SnapshotFile {
  std::string path;  // relative to the world folder, `/` separated when written by us
  std::uint64_t length = 0;
  std::string sha256;
  std::vector<SnapshotChunk> chunks;

  friend bool operator==(const SnapshotFile&, const SnapshotFile&) = default;
};

struct SnapshotManifest {
  std::string format = std::string(kManifestFormat);
  std::uint64_t version = kManifestVersionShared;
  std::string store_scope = std::string(kScopeShared);
  // When the restore point was made, in nanoseconds since 1970 (UTC):
  // written as "created" (base/civil_time.hpp's text) before "files" when
  // set, so that readers find it in the first bytes (read_manifest_created);
  // earlier readers skip it as an unknown key. A text that is no such time
  // reads as unset. Restore points are ordered by it (storage/restore_point_order.hpp).
  std::optional<std::int64_t> created;
  std::vector<SnapshotFile> files;
  // Where the restore point came from, when it is not a plain backup:
  // kOriginSafetyBackup or kOriginConvertedZip. Written after "files" only
  // when set; earlier readers skip it as an unknown key.
  std::string origin;

  friend bool operator==(const SnapshotManifest&, const SnapshotManifest&) = default;
};

// The manifest's bytes: two-space indented JSON, keys in record order, no
// newline at the end. Fails with "path contains invalid UTF-8 characters"
// when any text of the record is not valid UTF-8.
[[nodiscard]] Result<std::string> serialize_manifest(const SnapshotManifest& manifest);

// The format, version, scope and per-file rules, in that order:
// "unsupported Cairnkeep snapshot format", then
// "backup manifest contains an unsafe or duplicate file path: {}" with the
// first file's path that fails its rules (storage/safe_path.hpp).
[[nodiscard]] Status validate_manifest(const SnapshotManifest& manifest);

// Parses and validates. Parse failures come first, in document order: a
// syntax error ("backup manifest is not valid JSON at line {}, column {}:
// {what}", base/json_error.hpp), "missing field `{}`", "duplicate field `{}`" (a key
// given twice in any object of the document), or "invalid type for field
// `{}`: expected {}" (integers must be unsigned 64-bit). Unknown keys are
// ignored; a missing store_scope reads as "local".
[[nodiscard]] Result<SnapshotManifest> parse_manifest(std::string_view text);

// Reads the whole file (system errors unchanged) and parses it.
[[nodiscard]] Result<SnapshotManifest> read_manifest(const std::filesystem::path& path);

// The manifest's "created" time from its first bytes alone, without reading
// or checking the rest: nothing when the key does not come before "files"
// (manifests of earlier versions), is no valid time, or the file cannot be
// read. For ordering restore points cheaply; never for trusting one.
[[nodiscard]] std::optional<std::int64_t> read_manifest_created(const std::filesystem::path& path);

// Validates the record, then writes its bytes to temporary_manifest_path(final_path)
// and flushes them ("write snapshot manifest: {}"). Returns the temporary
// path; on failure nothing is left behind.
[[nodiscard]] Result<std::filesystem::path> write_temporary_manifest(const SnapshotManifest& manifest,
                                                                     const std::filesystem::path& final_path);

// Renames the temporary manifest over the final name and flushes the folder
// ("commit snapshot manifest: {}"); on failure the temporary file is removed.
[[nodiscard]] Status commit_manifest(const std::filesystem::path& temporary, const std::filesystem::path& final_path);

// write_temporary_manifest, then commit_manifest.
[[nodiscard]] Status write_manifest(const SnapshotManifest& manifest, const std::filesystem::path& final_path);

}  // namespace ck

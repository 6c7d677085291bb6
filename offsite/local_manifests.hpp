// The manifests of a backup folder as a sync sees them: one walk of the
// backup folder (storage/backup_tree.hpp), each manifest named by its path
// relative to the backup folder (offsite_layout.hpp), with the SHA-256 of
// its bytes. A manifest whose stamp is the one recorded last time (and
// whose file system keeps change times) is not read again.
//
// Pure file-system reads; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "offsite/offsite_state.hpp"

namespace ck::offsite {

struct LocalManifestFile {
  std::string relative;
  std::filesystem::path path;
  std::string sha256;  // of the file's bytes
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // Unix seconds
};

struct LocalManifests {
  std::vector<LocalManifestFile> files;          // readable manifests, in walk order
  std::set<std::string> names;                   // every manifest's relative path, readable or not
  std::map<std::string, LocalManifest> records;  // for the next scan
  std::vector<Error> problems;                   // manifests that could not be read, a folder that could not be listed
  bool complete = true;                          // every folder was listed
};

[[nodiscard]] LocalManifests scan_local_manifests(const std::filesystem::path& backup_folder,
                                                  const std::map<std::string, LocalManifest>& previous);

// The SHA-256 of a file's bytes, as digest text.
[[nodiscard]] Result<std::string> file_sha256(const std::filesystem::path& path);

}  // namespace ck::offsite

// Small builders for hand-made backup folders in storage tests: manifests
// naming given chunks, and the usual folder layout.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"

namespace ck::test {

// A digest text made of one repeated hexadecimal character.
inline std::string digest_of(char c) {
  return std::string(64, c);
}

// One file per chunk: file i is `chunks[i]` of `length` bytes (digests as given).
inline SnapshotManifest manifest_naming(std::uint64_t version, std::string_view scope,
                                        const std::vector<std::string>& chunk_digests, std::uint64_t length = 3) {
  SnapshotManifest manifest;
  manifest.version = version;
  manifest.store_scope = std::string(scope);
  for (std::size_t i = 0; i < chunk_digests.size(); ++i) {
    manifest.files.push_back(SnapshotFile{.path = "file" + std::to_string(i),
                                          .length = length,
                                          .sha256 = chunk_digests[i],
                                          .chunks = {{.length = length, .sha256 = chunk_digests[i]}}});
  }
  return manifest;
}

}  // namespace ck::test

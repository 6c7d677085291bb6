/*
 * Gathers the kind, file count and total size of one restore point from its manifest or, for any
 * other path, from the entries of the ZIP it is opened as.
 */
#include "cli/restore_point_facts.hpp"

#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_reader.hpp"

namespace ck::cli {

Result<RestorePointFacts> read_restore_point_facts(const std::filesystem::path& restore_point) {
  RestorePointFacts facts;
  if (is_manifest_path(restore_point)) {
    const SnapshotManifest manifest = CK_TRY(read_manifest(restore_point));
    // No recorded origin means a plain backup.
    facts.kind = manifest.origin.empty() ? std::string("backup") : manifest.origin;
    facts.files = manifest.files.size();
    for (const SnapshotFile& file : manifest.files) facts.logical_bytes += file.length;
    return facts;
  }
  const ZipReader zip = CK_TRY(ZipReader::open(restore_point));
  facts.kind = "legacy ZIP";
  for (const ZipEntry& entry : zip.entries()) {
    // Directory entries are left out, so the count covers files only.
    if (entry.is_directory) continue;
    ++facts.files;
    facts.logical_bytes += entry.uncompressed_size;
  }
  return facts;
}

}  // namespace ck::cli

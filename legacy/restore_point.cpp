/*
 * Picks the reader from the file name alone, without opening the file, and passes that reader's
 * status back unchanged.
 */
#include "legacy/restore_point.hpp"

#include "legacy/zip_restore_point.hpp"
#include "storage/extract_snapshot.hpp"

namespace ck {
namespace {

// The last extension must match exactly, letter case included: `a.ckp` is a manifest, while
// `a.CKP` and `a.ckp.partial` go to the ZIP functions.
bool is_snapshot_manifest(const std::filesystem::path& backup_path) {
  return backup_path.extension() == ".ckp";
}

}  // namespace

Status extract_backup(const std::filesystem::path& backup_path, const std::filesystem::path& destination,
                      Progress* progress, const CancelFlag* cancel) {
  if (is_snapshot_manifest(backup_path)) {
    return extract_snapshot(backup_path, destination, {.progress = progress, .cancel = cancel});
  }
  return extract_zip_backup(backup_path, destination, progress, cancel);
}

Status verify_backup(const std::filesystem::path& backup_path, Progress* progress) {
  if (is_snapshot_manifest(backup_path)) return verify_snapshot(backup_path, {.progress = progress});
  return verify_zip_backup(backup_path, progress);
}

}  // namespace ck

/*
 * Rebuilds a restore point into a folder that holds no world, and answers whether a destination is
 * allowed. The same judgement runs before and after FolderSwap::begin, and a world found either
 * time ends in a refusal. Extraction runs only inside the callback given to the swap, which hands
 * it the staging folder, so the destination itself is never passed to extract_backup. The swap and
 * the extraction watch the same cancel flag.
 */
#include "restore/extract_into_folder.hpp"

#include <fmt/format.h>

#include <system_error>

#include "game/folder_swap.hpp"
#include "legacy/restore_point.hpp"
#include "platform/path_text.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Links are not followed, so a dangling link counts as something. So does a path whose status
// cannot be read: only a definite "not found" gives false.
bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

Status refuse_world(const fs::path& destination) {
  return fail(ErrorKind::Refused,
              "{} holds a world; restore it with `cairnkeep-cli restore`, or give --overwrite, to replace it after "
              "a safety backup",
              path_to_lossy_utf8(destination));
}

}  // namespace

// The restore point always comes first. For a manifest both scopes are tried without reading it,
// so the list does not depend on its content being readable.
std::vector<fs::path> restore_point_sources(const fs::path& restore_point) {
  std::vector<fs::path> sources{restore_point};
  if (is_manifest_path(restore_point)) {
    for (const std::string_view scope : {kScopeShared, kScopeLocal}) {
      if (auto store = store_for_manifest(restore_point, scope); store && something_at(*store))
        sources.push_back(*store);
    }
  }
  return sources;
}

Result<RestoreDestination> judge_destination_for(const fs::path& restore_point, const fs::path& destination,
                                                 const fs::path& backup_folder) {
  return judge_restore_destination(destination, backup_folder, restore_point_sources(restore_point));
}

Status extract_into_folder(const fs::path& restore_point, const fs::path& destination, const fs::path& backup_folder,
                           const ExtractIntoOptions& options) {
  const RestoreDestination judged = CK_TRY(judge_destination_for(restore_point, destination, backup_folder));
  if (judged.kind == DestinationKind::World) return refuse_world(destination);

  FolderSwapOptions swap_options;
  swap_options.log = options.log;
  swap_options.cancel = options.cancel;
  swap_options.interrupted_message = kExtractionInterrupted;
  auto begun = FolderSwap::begin(judged.folder, swap_options);
  // A begin that fails after a cancel request reports the interruption, whatever error it returned
  // itself.
  if (!begun && cancel_requested(options.cancel)) return fail(kExtractionInterrupted);
  FolderSwap swap = CK_TRY(std::move(begun));
  // The recovery may have put a world back under this name.
  const RestoreDestination now = CK_TRY(judge_destination_for(restore_point, destination, backup_folder));
  if (now.kind == DestinationKind::World) return refuse_world(destination);
  return swap.complete([&](const fs::path& staging) -> Status {
    auto extracted = extract_backup(restore_point, staging, options.progress, options.cancel);
    // After a cancel request the extraction's error goes back unchanged; other failures gain both
    // paths in their text.
    if (!extracted && !cancel_requested(options.cancel)) {
      return fail_as(extracted.error(),
                     fmt::format("could not extract {} into {}: {}", path_to_lossy_utf8(restore_point),
                                 path_to_lossy_utf8(destination), extracted.error().message));
    }
    return extracted;
  });
}

}  // namespace ck

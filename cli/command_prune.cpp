// cairnkeep-cli prune [--dry-run]
//
// Deletes the shared store's objects that no restore point references and
// prints "Deleted {} unreferenced object file(s), {} freed." ("Would delete
// ... would be freed" in a dry run, which deletes nothing).
#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "storage/backup_lock.hpp"
#include "storage/prune.hpp"

namespace ck::cli {

void register_prune(CLI::App& app, CliContext& context) {
  auto dry_run = std::make_shared<bool>(false);
  auto* command = app.add_subcommand("prune", "Delete store objects that no restore point references");
  command->add_flag("--dry-run", *dry_run, "Count what would be deleted, delete nothing");
  command->callback([dry_run, &context] {
    const auto backup_folder = context.backup_folder();
    // Checked before the lock, which would create a mistyped folder.
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    auto lock = BackupLock::acquire(backup_folder, nullptr);
    if (!lock) return report_failure(context, lock.error().message);
    // A prune that stopped before deleting (an unreadable restore point, an
    // unlistable folder) says why instead of reporting nothing to delete.
    const auto pruned = prune_shared_store_report_locked(backup_folder, *lock, *dry_run);
    if (!pruned) return report_failure(context, pruned.error().message);
    if (*dry_run) {
      std::printf("%s\n", fmt::format("Would delete {} unreferenced object file(s); {} would be freed.", pruned->files,
                                      human_bytes(pruned->bytes))
                              .c_str());
    } else {
      std::printf("%s\n", fmt::format("Deleted {} unreferenced object file(s), {} freed.", pruned->files,
                                      human_bytes(pruned->bytes))
                              .c_str());
    }
  });
}

}  // namespace ck::cli

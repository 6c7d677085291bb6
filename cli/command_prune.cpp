// cairnkeep-cli prune
#include <cstdio>

#include "cli/commands.hpp"
#include "storage/backup_lock.hpp"
#include "storage/prune.hpp"

namespace ck::cli {

void register_prune(CLI::App& app, CliContext& context) {
  auto* command = app.add_subcommand("prune", "Delete store objects that no restore point references");
  command->callback([&context] {
    const auto backup_folder = context.backup_folder();
    // Checked before the lock, which would create a mistyped folder.
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    auto lock = BackupLock::acquire(backup_folder, nullptr);
    if (!lock) return report_failure(context, lock.error().message);
    // A prune that stopped before deleting (an unreadable restore point, an
    // unlistable folder) says why instead of reporting nothing to delete.
    const auto deleted = try_prune_shared_store_locked(backup_folder, *lock);
    if (!deleted) return report_failure(context, deleted.error().message);
    std::printf("Deleted %zu unreferenced object file(s).\n", *deleted);
  });
}

}  // namespace ck::cli

// cairnkeep-cli stats
#include <cstdio>

#include "cli/commands.hpp"
#include "storage/store_stats.hpp"

namespace ck::cli {

void register_stats(CLI::App& app, CliContext& context) {
  auto* command = app.add_subcommand("stats", "Print figures of the backup folder's store");
  command->callback([&context] {
    const auto backup_folder = context.backup_folder();
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    const auto stats = store_stats(backup_folder);
    std::printf("worlds: %llu\n", static_cast<unsigned long long>(stats.worlds));
    std::printf("restore points: %llu\n", static_cast<unsigned long long>(stats.restore_points));
    std::printf("logical bytes: %llu\n", static_cast<unsigned long long>(stats.logical_bytes));
    std::printf("stored bytes: %llu\n", static_cast<unsigned long long>(stats.stored_bytes));
    std::printf("dedup ratio: %.2f\n", stats.dedup_ratio());
    if (stats.unreadable_manifests > 0) {
      std::fprintf(stderr, "%llu restore point(s) could not be read and are not counted\n",
                   static_cast<unsigned long long>(stats.unreadable_manifests));
    }
  });
}

}  // namespace ck::cli

// `convert [--dry-run]`: the monitor's maintenance pass on demand. Converts
// the legacy ZIP backups under the backup folder (only ZIPs that hold a
// world, in a world's backup folder: legacy/legacy_backup_walk.hpp; every
// other ZIP is left as it is and said so once), then consolidates old local
// stores into the shared store, printing each log line on stdout (its
// "ERROR:" lines on stderr as well), and of each ZIP what became of it:
//   "Converted {zip} -> {restore point}; the ZIP was deleted"
//   "ERROR: could not safely convert legacy backup {zip}: {why}" (it is kept)
// Exits 1 when a conversion or the consolidation failed (the ZIPs
// concerned stay where they are). -q prints only the "Converted" lines and
// the errors.
//
// --dry-run changes nothing: it lists each ZIP as
//   "Would convert {zip} -> {restore point}", "Would keep {zip}: {why}" or
//   "Would leave {zip} untouched: it is no world backup in a world's backup folder"
// (the restore point's name is the one a conversion would take now; the
// ZIP's content is checked only by the conversion itself).
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/log_sink.hpp"
#include "cli/commands.hpp"
#include "legacy/legacy_backup_walk.hpp"
#include "legacy/legacy_convert.hpp"
#include "storage/consolidate.hpp"

namespace ck::cli {
namespace {

// Every line to stdout unless quiet; errors (and the cause lines under
// them) to stderr as well.
class ConvertLogSink final : public LogSink {
 public:
  explicit ConvertLogSink(bool quiet) : quiet_(quiet) {}
  void log(std::string_view message) override {
    if (!quiet_) result(message);
    if (message.starts_with("ERROR:") || message.starts_with("  ")) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    }
  }
  // A line that -q keeps.
  static void result(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  bool quiet_;
};

void dry_run(const std::filesystem::path& backup_folder) {
  const LegacyBackupScan scan = scan_legacy_backups(backup_folder);
  for (const auto& zip : scan.backups) {
    const auto target = conversion_target(zip, backup_folder);
    if (target) {
      std::printf("Would convert %s -> %s\n", display_path(zip).c_str(), display_path(target->manifest).c_str());
    } else {
      std::printf("Would keep %s: %s\n", display_path(zip).c_str(), target.error().message.c_str());
    }
  }
  for (const auto& zip : scan.left_alone) {
    std::printf("Would leave %s untouched: it is no world backup in a world's backup folder\n",
                display_path(zip).c_str());
  }
  std::printf("Would convert up to %zu legacy ZIP backup(s); nothing was changed.\n", scan.backups.size());
}

}  // namespace

void register_convert(CLI::App& app, CliContext& context) {
  auto preview = std::make_shared<bool>(false);
  auto* command = app.add_subcommand(
      "convert", "Convert legacy ZIP backups into verified snapshots, then consolidate local stores");
  command->add_flag("--dry-run", *preview, "List what would be converted, change nothing");
  command->callback([preview, &context] {
    const auto backup_folder = context.backup_folder();
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    if (*preview) return dry_run(backup_folder);
    ConvertLogSink sink(context.quiet);
    LegacyConversionReport report;
    const std::size_t converted = convert_legacy_backups(
        backup_folder, sink,
        [](const std::filesystem::path& zip, const std::filesystem::path& restore_point) {
          ConvertLogSink::result(
              fmt::format("Converted {} -> {}; the ZIP was deleted", display_path(zip), display_path(restore_point)));
        },
        nullptr, &report);
    sink.log(fmt::format("Converted {} legacy ZIP backup(s) to verified incremental storage.", converted));
    std::size_t consolidation_failures = 0;
    static_cast<void>(consolidate_stores(backup_folder, sink, nullptr, &consolidation_failures));
    if (report.failed > 0 || consolidation_failures > 0) context.exit_code = 1;
  });
}

}  // namespace ck::cli

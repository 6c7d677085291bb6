// cairnkeep-cli backup WORLD [--style separate|overwrite] [--dated] [--low-priority]
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "platform/canonical_path.hpp"
#include "platform/thread_priority.hpp"
#include "settings/config.hpp"
#include "storage/snapshot.hpp"

namespace ck::cli {
namespace {

// Log lines of the backup (a repaired object, waiting for the lock) are
// messages for the person running it: stderr, one line each.
class StderrLog final : public LogSink {
 public:
  void log(std::string_view message) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
};

struct BackupArguments {
  std::string world;
  std::string style;
  bool dated = false;
  bool low_priority = false;
};

// The world as the monitor sees it (the canonical form discovery gives its
// game folder, \\?\ on Windows), so that the snapshot lands in the same game
// folder's restore points.
std::filesystem::path resolved_world(const std::string& text) {
  const auto given = argument_path(text);
  auto real = canonical_path(given);
  return real ? *real : given;
}

}  // namespace

void register_backup(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<BackupArguments>();
  auto* command = app.add_subcommand("backup", "Create a restore point of one world folder");
  command->add_option("WORLD", arguments->world, "The world folder")->required();
  command->add_option("--style", arguments->style, "separate: a new dated restore point; overwrite: replace the "
                                                   "world's current one (default: the settings' style)")
      ->check(CLI::IsMember({"separate", "overwrite"}));
  command->add_flag("--dated", arguments->dated, "Always make a dated restore point (the safety-backup form)");
  command->add_flag("--low-priority", arguments->low_priority,
                    "Run at background CPU and I/O priority, out of the way of a game or server");
  command->callback([arguments, &context] {
    warn_about_settings(context);
    bool overwrite = false;
    if (!arguments->style.empty()) {
      overwrite = arguments->style == "overwrite";
    } else {
      overwrite = load_settings().backup_mode == BackupMode::Overwrite;
    }
    StderrLog log;
    ProgressLine progress;
    SnapshotOptions options;
    options.log = &log;
    options.progress = progress.get();
    if (arguments->low_priority) {
      // The whole command is background work: this thread too.
      if (auto lowered = enter_background_priority(); !lowered) log.log(lowered.error().message);
      options.worker_priority = WorkerPriority::Background;
    }
    auto created = create_snapshot(resolved_world(arguments->world), context.backup_folder(), overwrite,
                                   arguments->dated, options);
    if (!created) return report_failure(context, created.error().message);
    const std::string line = display_path(*created);
    std::printf("%s\n", line.c_str());
  });
}

}  // namespace ck::cli

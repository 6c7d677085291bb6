// cairnkeep-cli backup WORLD [--style separate|overwrite] [--dated] [--allow-in-use] [--low-priority]
//
// Before anything is written the world is checked: a folder without
// level.dat is no world, and a world the game holds would be backed up in
// the middle of being written, so both are refused (--allow-in-use backs a
// held world up anyway, after a warning line). --low-priority runs the whole
// backup at background CPU and I/O priority.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "platform/thread_priority.hpp"
#include "platform/world_lock.hpp"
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
  bool allow_in_use = false;
  bool low_priority = false;
};

// Whether the folder can be backed up as a world; the snapshot itself
// refuses a missing folder or a file.
Status check_world(const std::filesystem::path& world, bool allow_in_use) {
  std::error_code error;
  if (!std::filesystem::is_directory(world, error)) return ok();
  if (!std::filesystem::is_regular_file(world / "level.dat", error)) {
    return fail("{} is not a Minecraft world folder: it holds no level.dat", display_path(world));
  }
  if (world_lock_state(world / "session.lock") == WorldLockState::Held) {
    if (!allow_in_use) return fail("close this world in Minecraft before backing it up");
    std::fprintf(stderr, "warning: Minecraft holds %s; backing it up anyway, its files may be mid-write\n",
                 display_path(world).c_str());
  }
  return ok();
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
  command->add_flag("--allow-in-use", arguments->allow_in_use,
                    "Back the world up even while Minecraft holds it (its files may be mid-write)");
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
    const std::filesystem::path world = argument_path(arguments->world);
    if (auto checked = check_world(world, arguments->allow_in_use); !checked) {
      return report_failure(context, checked.error().message);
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
    auto created = create_snapshot(world, context.backup_folder(), overwrite,
                                   arguments->dated, options);
    if (!created) return report_failure(context, created.error().message);
    const std::string line = display_path(*created);
    std::printf("%s\n", line.c_str());
  });
}

}  // namespace ck::cli

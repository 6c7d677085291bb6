// `restore RESTORE_POINT WORLD`: the restore workflow with its safety backup.
// Prints "Restored {} from {}" on stdout and records the same line in the
// monitor log, as a restore from the dashboard does; then, on stdout only,
// "Safety backup of the world as it was: {}" naming the restore point that
// holds the replaced world (when there was a world to save). RESTORE_POINT
// takes every form of cli/restore_point_choice.hpp.
//
// Ctrl+C or a termination request does not kill the program half way: it
// asks the restore to stop, which removes its staging folder and leaves the
// world as it was (or, once the swap has begun, finishes it), and the
// program then exits with the restore's message.
//
// `restore --offsite RESTORE_POINT WORLD` takes the restore point from the
// off-site copy (settings: offsite.target): it is downloaded into the backup
// folder with the objects it lacks, each checked, and then restored the same
// way ("Downloaded and verified {} from {}" first).
#include <fmt/format.h>

#include <memory>
#include <string>

#include "base/cancel.hpp"
#include "cli/commands.hpp"
#include "cli/offsite_choice.hpp"
#include "cli/progress_line.hpp"
#include "cli/restore_point_choice.hpp"
#include "cli/world_restore.hpp"
#include "platform/stop_signal.hpp"
#include "settings/config.hpp"

namespace ck::cli {
namespace {

struct RestoreArguments {
  std::string restore_point;
  std::string world;
  bool offsite = false;
};

}  // namespace

void register_restore(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<RestoreArguments>();
  CLI::App* command =
      app.add_subcommand("restore", "Restore a world folder from a restore point, after a safety backup");
  command
      ->add_option("RESTORE_POINT", arguments->restore_point,
                   "A restore point: its path, WORLD:latest, WORLD:N (N-th newest) or a unique start of its file name")
      ->required();
  command->add_option("WORLD", arguments->world, "The world folder to replace")->required();
  command->add_flag("--offsite", arguments->offsite,
                    "Take the restore point from the off-site copy (downloaded and checked first)");
  command->callback([arguments, &context] {
    // Before anything else starts a thread: the handler's signal mask must be
    // inherited by the extraction's workers.
    auto cancel = std::make_shared<CancelFlag>();
    if (auto installed = install_stop_handler([cancel] { cancel->request(); }); !installed) {
      return report_failure(context, installed.error().message);
    }
    const auto backup_folder = context.backup_folder();
    Result<std::filesystem::path> chosen = fail("");
    if (arguments->offsite) {
      ProgressLine download({{"download", "download"}}, context.quiet);
      chosen = fetch_offsite_restore_point(arguments->restore_point, load_settings(), backup_folder, download.get(),
                                           cancel.get());
      download.clear();
      if (chosen) std::printf("Downloaded and verified %s from the off-site copy\n", display_path(*chosen).c_str());
    } else {
      chosen = choose_restore_point(arguments->restore_point, backup_folder);
    }
    if (!chosen) return report_failure(context, chosen.error().message);
    report_step(context, fmt::format("Restoring {} from {}; the safety backup goes to {}",
                                     display_path(argument_path(arguments->world)), display_path(*chosen),
                                     display_path(backup_folder)));
    run_world_restore(context, *chosen, argument_path(arguments->world), backup_folder, cancel.get());
  });
}

}  // namespace ck::cli

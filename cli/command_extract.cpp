// cairnkeep-cli extract RESTORE_POINT DEST [--overwrite]
//
// DEST must be new or an empty folder (restore/extract_into_folder.hpp):
// the restore point is rebuilt beside it and swapped in, so a failed or
// interrupted extraction leaves DEST as it was. A DEST that holds a world
// is replaced only with --overwrite, and then as a restore is
// (cli/world_restore.hpp): refused while the game holds it, and the world
// as it was is kept as a safety backup first, named on stdout. Any other
// DEST that holds something, and the backup folder and whatever lies in or
// around it, is refused before anything is written
// (game/restore_destination.hpp). RESTORE_POINT takes every form of
// cli/restore_point_choice.hpp. Ctrl+C asks the extraction to stop; it then
// removes its staging folder.
#include <fmt/format.h>

#include <memory>
#include <string>

#include "base/cancel.hpp"
#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "cli/restore_point_choice.hpp"
#include "cli/world_restore.hpp"
#include "platform/stop_signal.hpp"
#include "restore/extract_into_folder.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

struct ExtractArguments {
  std::string restore_point;
  std::string destination;
  bool overwrite = false;
};

}  // namespace

void register_extract(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<ExtractArguments>();
  auto* command = app.add_subcommand("extract", "Rebuild a restore point (.ckp or legacy .zip) into a folder");
  command
      ->add_option("RESTORE_POINT", arguments->restore_point,
                   "The restore point: its path, WORLD:latest, WORLD:N or a unique start of its file name")
      ->required();
  command->add_option("DEST", arguments->destination, "A new or empty folder to rebuild the world in")->required();
  command->add_flag("--overwrite", arguments->overwrite,
                    "Replace a world folder (after a safety backup of it, as a restore does)");
  command->callback([arguments, &context] {
    // Before anything starts a thread: the handler's signal mask must be
    // inherited by the extraction's workers.
    auto cancel = std::make_shared<CancelFlag>();
    if (auto installed = install_stop_handler([cancel] { cancel->request(); }); !installed) {
      return report_failure(context, installed.error().message);
    }
    const fs::path backup_folder = context.backup_folder();
    const auto chosen = choose_restore_point(arguments->restore_point, backup_folder);
    if (!chosen) return report_failure(context, chosen.error().message);
    report_step(context, fmt::format("Extracting {} into {}", display_path(*chosen), arguments->destination));
    const fs::path destination = argument_path(arguments->destination);
    const auto judged = judge_destination_for(*chosen, destination, backup_folder);
    if (!judged) return report_failure(context, judged.error().message);
    if (judged->kind == DestinationKind::World) {
      if (!arguments->overwrite) {
        return report_failure(context, fmt::format("{} is not empty: it holds a world; name a new or empty folder, "
                                                   "or give --overwrite to replace the world with the restore point "
                                                   "(after a safety backup of it)",
                                                   display_path(destination)));
      }
      return run_world_restore(context, *chosen, destination, backup_folder, cancel.get());
    }
    ProgressLine progress({{"extract", "extract"}, {"legacy backup", "extract"}}, context.quiet);
    StderrLogSink log;
    ExtractIntoOptions options;
    options.log = &log;
    options.progress = progress.get();
    options.cancel = cancel.get();
    const Status extracted = extract_into_folder(*chosen, destination, backup_folder, options);
    progress.clear();
    if (!extracted) report_failure(context, extracted.error().message);
  });
}

}  // namespace ck::cli

// cairnkeep-cli extract RESTORE_POINT DEST
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "legacy/restore_point.hpp"

namespace ck::cli {
namespace {

struct ExtractArguments {
  std::string restore_point;
  std::string destination;
};

}  // namespace

void register_extract(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<ExtractArguments>();
  auto* command = app.add_subcommand("extract", "Rebuild a restore point (.ckp or legacy .zip) into a folder");
  command->add_option("RESTORE_POINT", arguments->restore_point, "The restore point")->required();
  command->add_option("DEST", arguments->destination, "The folder to rebuild the world in")->required();
  command->callback([arguments, &context] {
    ProgressLine progress;
    auto extracted = extract_backup(argument_path(arguments->restore_point), argument_path(arguments->destination),
                                    progress.get());
    if (!extracted) report_failure(context, extracted.error().message);
  });
}

}  // namespace ck::cli

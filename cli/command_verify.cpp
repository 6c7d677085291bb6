// cairnkeep-cli verify RESTORE_POINT... | verify --all  [--json]
//
// One line per restore point, "ok PATH" or "FAILED PATH: message"; with
// --json one array instead, of {restore_point, ok, error} (error null when
// ok). Exits 1 when any failed. --all on a folder that holds no restore point
// and no object store (a home folder, another program's repository, a
// mistyped path) is an error, so that a scheduled check cannot pass on the
// wrong folder.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "cli/restore_point_choice.hpp"
#include "legacy/restore_point.hpp"
#include "storage/backup_tree.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

struct VerifyArguments {
  std::vector<std::string> restore_points;
  bool all = false;
  bool json = false;
};

}  // namespace

void register_verify(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<VerifyArguments>();
  auto* command = app.add_subcommand("verify", "Read and check every object of restore points");
  command->add_option("RESTORE_POINT", arguments->restore_points,
                      "Restore points to check (paths, WORLD:latest, WORLD:N or unique starts of file names)");
  auto* all = command->add_flag("--all", arguments->all, "Check every restore point under the backup folder");
  all->excludes(command->get_option("RESTORE_POINT"));
  command->add_flag("--json", arguments->json, "Print the outcomes as one JSON array");
  command->callback([arguments, &context] {
    // Every restore point the backup-folder walk finds, as prune and stats
    // see them: one that cannot even be opened (a link that leads nowhere)
    // is checked like the others and so reported as failed.
    std::vector<FoundRestorePoint> targets;
    std::optional<Error> walk_error;
    if (arguments->all) {
      const auto backup_folder = context.backup_folder();
      if (auto usable = require_backup_folder(backup_folder); !usable) {
        return report_failure(context, usable.error().message);
      }
      BackupTree tree = walk_backup_tree(backup_folder);
      std::error_code error;
      if (tree.restore_points.empty() && !tree.error && !fs::exists(shared_store_path(backup_folder), error)) {
        return report_failure(
            context, fmt::format("{} holds no restore points and no object store: it is not a backup folder, or "
                                 "nothing was backed up into it yet; name the backup folder with --backup-dir or "
                                 "backup_dir in config.json",
                                 display_path(backup_folder)));
      }
      targets = std::move(tree.restore_points);
      walk_error = std::move(tree.error);
    } else {
      if (arguments->restore_points.empty()) throw CLI::RequiredError("RESTORE_POINT or --all");
      const auto backup_folder = context.backup_folder();
      for (const auto& text : arguments->restore_points) {
        FoundRestorePoint given;
        auto chosen = choose_restore_point(text, backup_folder);
        if (chosen) {
          given.path = std::move(*chosen);
        } else {
          given.path = argument_path(text);
          given.unreadable = chosen.error().message;
        }
        targets.push_back(std::move(given));
      }
    }
    nlohmann::ordered_json outcomes = nlohmann::ordered_json::array();
    for (const auto& target : targets) {
      Status checked = [&]() -> Status {
        if (target.unreadable) return fail("{}", *target.unreadable);
        ProgressLine progress({{"extract", "verify"}, {"legacy backup", "verify"}}, context.quiet);
        return verify_backup(target.path, progress.get());
      }();
      const std::string shown = display_path(target.path);
      if (!checked) context.exit_code = 1;
      if (arguments->json) {
        outcomes.push_back(
            {{"restore_point", shown},
             {"ok", checked.has_value()},
             {"error", checked ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(checked.error().message)}});
        continue;
      }
      if (checked) {
        std::printf("ok %s\n", shown.c_str());
      } else {
        std::printf("FAILED %s: %s\n", shown.c_str(), checked.error().message.c_str());
      }
      std::fflush(stdout);
    }
    if (arguments->json) std::printf("%s\n", outcomes.dump(2).c_str());
    // A folder that could not be listed may hold restore points nobody checked.
    if (walk_error) report_failure(context, walk_error->message);
  });
}

}  // namespace ck::cli

// cairnkeep-cli verify RESTORE_POINT... | verify --all  [--json]
//
// One line per restore point, "ok PATH" or "FAILED PATH: message"; with
// --json one array instead, of {restore_point, ok, error} (error null when
// ok). Exits 1 when any failed. --all on a folder that holds no restore point
// and no object store (a home folder, another program's repository, a
// mistyped path) is an error, so that a scheduled check cannot pass on the
// wrong folder.
//
// `verify --offsite [--read-data] [--read-data-subset N%] [--json]` checks
// the off-site copy instead (offsite/verify_offsite.hpp): every off-site
// restore point's objects are there with the right size; with --read-data
// they are downloaded and checked (all, or N % of them). Prints one line per
// finding, then "{target}: {} restore point(s), {} object(s) checked, {}
// read" (or its JSON {target, manifests, objects, objects_read, bytes_read,
// problems}); exits 1 when anything was found.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/offsite_choice.hpp"
#include "cli/progress_line.hpp"
#include "cli/restore_point_choice.hpp"
#include "legacy/restore_point.hpp"
#include "offsite/verify_offsite.hpp"
#include "settings/config.hpp"
#include "storage/backup_tree.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

struct VerifyArguments {
  std::vector<std::string> restore_points;
  bool all = false;
  bool json = false;
  bool offsite = false;
  bool read_data = false;
  std::string read_data_subset;
};

// "5%" or "5" as a share of 1; nothing for anything else.
std::optional<double> share_of(std::string text) {
  if (!text.empty() && text.back() == '%') text.pop_back();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double percent = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(percent > 0.0) || percent > 100.0) return std::nullopt;
  return percent / 100.0;
}

void verify_offsite_copy(CliContext& context, const VerifyArguments& arguments) {
  offsite::OffsiteCheckOptions options;
  options.read_data = arguments.read_data || !arguments.read_data_subset.empty();
  if (!arguments.read_data_subset.empty()) {
    const auto share = share_of(arguments.read_data_subset);
    if (!share) {
      context.exit_code = 2;
      std::fprintf(stderr, "--read-data-subset must be a percentage above 0 and at most 100, such as 5%%, not \"%s\"\n",
                   arguments.read_data_subset.c_str());
      return;
    }
    options.subset = *share;
  }
  const Config config = load_settings();
  const auto backup_folder = context.backup_folder();
  auto target = open_offsite_target(config, backup_folder);
  if (!target) return report_failure(context, target.error().message);
  ProgressLine progress({{"verify", "verify"}}, context.quiet || arguments.json);
  options.progress = progress.get();
  const auto checked = offsite::verify_offsite(backup_folder, **target, options);
  progress.clear();
  if (!checked) return report_failure(context, checked.error().message);
  const std::string& name = (*target)->name();
  if (!checked->problems.empty()) context.exit_code = 1;
  if (arguments.json) {
    nlohmann::ordered_json out;
    out["target"] = name;
    out["manifests"] = checked->manifests;
    out["objects"] = checked->objects;
    out["objects_read"] = checked->objects_read;
    out["bytes_read"] = checked->bytes_read;
    out["problems"] = checked->problems;
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return;
  }
  for (const std::string& problem : checked->problems) std::printf("FAILED %s\n", problem.c_str());
  std::printf("%s: %zu restore point(s), %zu object(s) checked, %zu read\n", name.c_str(), checked->manifests,
              checked->objects, checked->objects_read);
}

}  // namespace

void register_verify(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<VerifyArguments>();
  auto* command = app.add_subcommand("verify", "Read and check every object of restore points");
  command->add_option("RESTORE_POINT", arguments->restore_points,
                      "Restore points to check (paths, WORLD:latest, WORLD:N or unique starts of file names)");
  auto* all = command->add_flag("--all", arguments->all, "Check every restore point under the backup folder");
  all->excludes(command->get_option("RESTORE_POINT"));
  command->add_flag("--json", arguments->json, "Print the outcomes as one JSON array");
  auto* offsite = command->add_flag("--offsite", arguments->offsite,
                                    "Check the off-site copy (settings: offsite.target): every object there, whole");
  offsite->excludes(all)->excludes(command->get_option("RESTORE_POINT"));
  command->add_flag("--read-data", arguments->read_data, "With --offsite: download every object and check it")
      ->needs(offsite);
  command
      ->add_option("--read-data-subset", arguments->read_data_subset,
                   "With --offsite: download and check this share of the objects, such as 5%")
      ->needs(offsite);
  command->callback([arguments, &context] {
    if (arguments->offsite) return verify_offsite_copy(context, *arguments);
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

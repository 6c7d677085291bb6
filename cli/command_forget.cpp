// cairnkeep-cli forget --keep-last N --keep-hourly N --keep-daily N
//   --keep-weekly N --keep-monthly N [--world W] [--dry-run] [--prune] [--json]
//
// Deletes the restore points of each world (or of --world, a world folder or
// a world's name) that no keep rule keeps (storage/retention.hpp). Rules
// given on the command line replace the settings' "retention"; without any,
// the settings' policy applies, and without that the command refuses, so
// that forgetting never happens by accident. Prints, per world, each
// restore point as "keep PATH" or "forget PATH" ("would forget" in a dry
// run), then one line of totals; --json prints {dry_run, worlds: [{folder,
// kept: [...], forgotten: [...], left_alone}], forgotten, pruned_objects,
// pruned_bytes}; left_alone, there only for a world whose newest restore
// point lies in the future, says why nothing of it was forgotten (also on
// stderr as a warning).
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "cli/restore_point_choice.hpp"
#include "settings/config.hpp"
#include "storage/retention.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

struct ForgetArguments {
  RetentionPolicy policy;
  std::string world;
  bool dry_run = false;
  bool prune = false;
  bool json = false;
};

// The world's folder in the backup folder, as WORLD:latest finds it.
Result<fs::path> world_backup_folder(const std::string& world, const fs::path& backup_folder) {
  const fs::path newest = CK_TRY(choose_restore_point(world + ":latest", backup_folder));
  return newest.parent_path();
}

void print_report(const ForgetReport& report, bool dry_run, bool json) {
  std::size_t forgotten = 0;
  for (const auto& world : report.worlds) forgotten += world.forgotten.size();
  if (json) {
    nlohmann::ordered_json out;
    out["dry_run"] = dry_run;
    out["worlds"] = nlohmann::ordered_json::array();
    for (const auto& world : report.worlds) {
      nlohmann::ordered_json entry;
      entry["folder"] = display_path(world.folder);
      entry["kept"] = nlohmann::ordered_json::array();
      for (const auto& path : world.kept) entry["kept"].push_back(display_path(path));
      entry["forgotten"] = nlohmann::ordered_json::array();
      for (const auto& path : world.forgotten) entry["forgotten"].push_back(display_path(path));
      if (world.left_alone) entry["left_alone"] = *world.left_alone;
      out["worlds"].push_back(std::move(entry));
    }
    out["forgotten"] = forgotten;
    out["pruned_objects"] = report.pruned_objects;
    out["pruned_bytes"] = report.pruned_bytes;
    std::printf("%s\n", out.dump(2).c_str());
    return;
  }
  for (const auto& world : report.worlds) {
    if (world.left_alone) {
      std::fprintf(stderr, "warning: %s: %s\n", display_path(world.folder).c_str(), world.left_alone->c_str());
    }
    for (const auto& path : world.kept) std::printf("keep %s\n", display_path(path).c_str());
    for (const auto& path : world.forgotten) {
      std::printf("%s %s\n", dry_run ? "would forget" : "forget", display_path(path).c_str());
    }
  }
  std::printf("%s\n",
              fmt::format("{} {} restore point(s) of {} world(s); {} {} object file(s), {}",
                          dry_run ? "Would forget" : "Forgot", forgotten, report.worlds.size(),
                          dry_run ? "would free" : "freed", report.pruned_objects, human_bytes(report.pruned_bytes))
                  .c_str());
}

}  // namespace

void register_forget(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<ForgetArguments>();
  auto* command =
      app.add_subcommand("forget", "Delete old restore points, keeping the newest of each period the rules name");
  const auto rule = [&](const char* name, std::optional<std::uint32_t>& target, const char* what) {
    command->add_option(name, target, what)->type_name("N");
  };
  rule("--keep-last", arguments->policy.keep_last, "Keep the N newest restore points of each world");
  rule("--keep-hourly", arguments->policy.keep_hourly, "Keep the newest of each of the last N hours that have one");
  rule("--keep-daily", arguments->policy.keep_daily, "Keep the newest of each of the last N days that have one");
  rule("--keep-weekly", arguments->policy.keep_weekly, "Keep the newest of each of the last N weeks that have one");
  rule("--keep-monthly", arguments->policy.keep_monthly, "Keep the newest of each of the last N months that have one");
  command->add_option("--world", arguments->world, "Only this world: its folder, or its name when unique");
  command->add_flag("--dry-run", arguments->dry_run, "Say what would be forgotten, delete nothing");
  command->add_flag("--prune", arguments->prune, "Then delete the stored objects no restore point needs");
  command->add_flag("--json", arguments->json, "Print the outcome as one JSON object");
  command->callback([arguments, &context] {
    RetentionPolicy policy = arguments->policy;
    if (policy.unset()) policy = load_settings().retention;
    if (policy.empty()) {
      return report_failure(context, fmt::format("no retention rule given: name one (--keep-daily 7, ...) or set "
                                                 "one with `cairnkeep-cli config set retention.keep_daily 7`"));
    }
    const auto backup_folder = context.backup_folder();
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    ForgetOptions options{.dry_run = arguments->dry_run, .prune = arguments->prune, .world_folder = {}};
    if (!arguments->world.empty()) {
      auto folder = world_backup_folder(arguments->world, backup_folder);
      if (!folder) return report_failure(context, folder.error().message);
      options.world_folder = *folder;
    }
    const auto report = forget_restore_points(backup_folder, policy, options);
    if (!report) return report_failure(context, report.error().message);
    print_report(*report, arguments->dry_run, arguments->json);
  });
}

}  // namespace ck::cli

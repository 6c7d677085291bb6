// `list [--json] [--game-dir DIR]...`: the restore-point catalogue of the
// discovered (or the given) game folders.
//
// Plain output: one line per world, "<world name>\t<game label>\t<world folder>"
// (with "\t(no folder)" appended when the folder does not exist), then one
// line per restore point, newest first:
//   "  #<N>\t<local time>\t<kind>\t<files> files, <size>\t<restore point path>"
// where N is the number WORLD:N takes, the time is local to the second and
// the size in binary units; one that cannot be read shows
// "FAILED: <reason>" in place of kind and size. --json prints the catalogue
// records with their field names in lower snake case: an array of worlds
// {preview, world_path, game_label, game_key, world_name, restore_points},
// where preview is {width, height} of the decoded icon or null, and each
// restore point is {file_path, file_name, modified_time, unreadable, number,
// local_time, kind, files, logical_bytes}: modified_time in whole seconds
// since the Unix epoch or null, unreadable the reason it cannot be read or
// null, number its WORLD:N, local_time "YYYY-MM-DD HH:MM:SS" or null, kind
// "backup", "safety backup", "converted ZIP" or "legacy ZIP", files and
// logical_bytes its size (kind, files and logical_bytes null when
// unreadable).
//
// `list --offsite [--json]` lists what the off-site copy holds (the target is
// listed now): one line per restore point, "<path>\t<local time>\t<size>\t<where>"
// with where "also in the backup folder", "only off-site" or "only off-site;
// removed from the target after <local time>" (one that left the backup
// folder, in its grace period), then "{target} holds {} restore point(s) and
// {} object(s), {}". --json: {target, restore_points: [{path, size,
// modified_time, local, removed_after}], objects, object_bytes}.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "cli/offsite_choice.hpp"
#include "cli/restore_point_facts.hpp"
#include "game/discovery.hpp"
#include "offsite/listing.hpp"
#include "offsite/offsite_layout.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "restore/catalogue.hpp"
#include "settings/config.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

struct ListArguments {
  bool json = false;
  bool offsite = false;
  std::vector<std::string> game_dirs;
};

// JSON holds text: a path that is not Unicode is written lossily (each
// invalid part as U+FFFD), so that its world is still listed.
Result<std::string> json_path(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

// What reading the restore point tells: its facts, or why it cannot be read.
Result<RestorePointFacts> facts_of(const RestorePoint& point) {
  if (point.unreadable) return fail("{}", *point.unreadable);
  return read_restore_point_facts(point.file_path);
}

Result<nlohmann::ordered_json> restore_point_json(const RestorePoint& point, std::size_t number) {
  nlohmann::ordered_json out;
  out["file_path"] = CK_TRY(json_path(point.file_path));
  out["file_name"] = point.file_name;
  const Result<RestorePointFacts> facts = facts_of(point);
  out["modified_time"] = point.modified_time ? nlohmann::ordered_json(unix_seconds(*point.modified_time)) : nullptr;
  out["unreadable"] = facts ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(facts.error().message);
  out["number"] = number;
  out["local_time"] = point.modified_time ? nlohmann::ordered_json(local_time_text(point.modified_time)) : nullptr;
  out["kind"] = facts ? nlohmann::ordered_json(facts->kind) : nullptr;
  out["files"] = facts ? nlohmann::ordered_json(facts->files) : nullptr;
  out["logical_bytes"] = facts ? nlohmann::ordered_json(facts->logical_bytes) : nullptr;
  return out;
}

Result<std::string> catalogue_json(const std::vector<WorldEntry>& worlds) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const WorldEntry& world : worlds) {
    nlohmann::ordered_json entry;
    if (world.preview) {
      entry["preview"] = {{"width", world.preview->width}, {"height", world.preview->height}};
    } else {
      entry["preview"] = nullptr;
    }
    entry["world_path"] = CK_TRY(json_path(world.world_path));
    entry["game_label"] = world.game_label;
    entry["game_key"] = world.game_key;
    entry["world_name"] = world.world_name;
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    std::size_t number = 0;
    for (const RestorePoint& point : world.restore_points) {
      points.push_back(CK_TRY(restore_point_json(point, ++number)));
    }
    entry["restore_points"] = std::move(points);
    out.push_back(std::move(entry));
  }
  return out.dump(2);
}

std::string catalogue_text(const std::vector<WorldEntry>& worlds) {
  std::string out;
  for (const WorldEntry& world : worlds) {
    std::error_code error;
    const bool has_folder = fs::exists(world.world_path, error);
    out += fmt::format("{}\t{}\t{}{}\n", world.world_name, world.game_label, display_path(world.world_path),
                       has_folder ? "" : "\t(no folder)");
    std::size_t number = 0;
    for (const RestorePoint& point : world.restore_points) {
      const Result<RestorePointFacts> facts = facts_of(point);
      const std::string what =
          facts ? fmt::format("{}\t{} files, {}", facts->kind, facts->files, human_bytes(facts->logical_bytes))
                : fmt::format("FAILED: {}", facts.error().message);
      out += fmt::format("  #{}\t{}\t{}\t{}\n", ++number, local_time_text(point.modified_time), what,
                         display_path(point.file_path));
    }
  }
  return out;
}

std::string local_time_of(std::int64_t unix_seconds) {
  const LocalTime local = local_time_at(unix_seconds);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.year, local.month, local.day, local.hour,
                     local.minute, local.second);
}

void list_offsite(CliContext& context, bool json) {
  const Config config = load_settings();
  const auto backup_folder = context.backup_folder();
  auto target = open_offsite_target(config, backup_folder);
  if (!target) return report_failure(context, target.error().message);
  const auto listing = offsite::list_and_remember(backup_folder, **target);
  if (!listing) return report_failure(context, listing.error().message);
  const std::int64_t grace = static_cast<std::int64_t>(delete_after_days(config)) * 24 * 60 * 60;
  std::uint64_t object_bytes = 0;
  for (const auto& [path, size] : listing->state.objects) object_bytes += size;
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  std::string text;
  for (const auto& [path, manifest] : listing->state.manifests) {
    std::error_code error;
    const bool local = fs::exists(offsite::below(backup_folder, path), error);
    std::optional<std::int64_t> removed_after;
    if (!local && manifest.had_locally && manifest.missing_since) removed_after = *manifest.missing_since + grace;
    const std::string when = manifest.modified ? local_time_of(*manifest.modified) : "-";
    const std::string where = local ? "also in the backup folder"
                              : removed_after
                                  ? "only off-site; removed from the target after " + local_time_of(*removed_after)
                                  : "only off-site";
    text += fmt::format("{}\t{}\t{}\t{}\n", path, when, human_bytes(manifest.size), where);
    nlohmann::ordered_json point;
    point["path"] = path;
    point["size"] = manifest.size;
    point["modified_time"] = manifest.modified ? nlohmann::ordered_json(*manifest.modified) : nullptr;
    point["local"] = local;
    point["removed_after"] = removed_after ? nlohmann::ordered_json(*removed_after) : nullptr;
    points.push_back(std::move(point));
  }
  const std::string& name = (*target)->name();
  if (json) {
    nlohmann::ordered_json out;
    out["target"] = name;
    out["restore_points"] = std::move(points);
    out["objects"] = listing->state.objects.size();
    out["object_bytes"] = object_bytes;
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return;
  }
  text += fmt::format("{} holds {} restore point(s) and {} object(s), {}\n", name, listing->state.manifests.size(),
                      listing->state.objects.size(), human_bytes(object_bytes));
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

void register_list(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<ListArguments>();
  CLI::App* command = app.add_subcommand("list", "List every world with its restore points, newest first");
  command->add_flag("--json", arguments->json, "Print the catalogue as JSON");
  command->add_option("--game-dir", arguments->game_dirs, "A game folder to list (replaces discovery; repeatable)");
  command->add_flag("--offsite", arguments->offsite, "List what the off-site copy (settings: offsite.target) holds");
  command->callback([arguments, &context] {
    if (arguments->offsite) return list_offsite(context, arguments->json);
    std::vector<fs::path> game_folders;
    if (arguments->game_dirs.empty()) {
      game_folders = discover_game_folders(load_settings().game_dirs);
      if (game_folders.empty()) report_no_game_folder();
    } else {
      for (const std::string& dir : arguments->game_dirs) game_folders.push_back(argument_path(dir));
      if (auto given = check_game_folder_arguments(game_folders); !given) {
        return report_failure(context, given.error().message);
      }
    }
    const auto backup_folder = context.backup_folder();
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    const std::vector<WorldEntry> worlds = build_catalogue(game_folders, backup_folder);
    if (arguments->json) {
      const Result<std::string> text = catalogue_json(worlds);
      if (!text) return report_failure(context, text.error().message);
      std::fprintf(stdout, "%s\n", text->c_str());
    } else {
      const std::string text = catalogue_text(worlds);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
  });
}

}  // namespace ck::cli

// cairnkeep-cli backup WORLD [--style separate|overwrite] [--dated] [--allow-in-use] [--low-priority]
//   [--json]
//
// Prints the new restore point's path alone on stdout, and on stderr a
// summary of what the backup did, against the world's newest restore point
// before it:
//   "<N> files: <new> new, <changed> changed, <unchanged> unchanged; read
//    <size>, added <size> to the store (compressed) in <time>"
// With --json stdout holds one object instead: {restore_point, files,
// files_new, files_changed, files_unchanged, bytes_read, bytes_added,
// objects_added, seconds}; the summary line is left out.
//
// Before anything is written the world is checked: a folder without
// level.dat is no world, and a world the game holds would be backed up in
// the middle of being written, so both are refused (--allow-in-use backs a
// held world up anyway, after a warning line). --low-priority runs the whole
// backup at background CPU and I/O priority.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "cli/progress_line.hpp"
#include "cli/restore_point_choice.hpp"
#include "game/backup_folder_place.hpp"
#include "game/game_folder_worlds.hpp"
#include "game/session_lock.hpp"
#include "game/world_activity.hpp"
#include "platform/path_text.hpp"
#include "platform/thread_priority.hpp"
#include "settings/config.hpp"
#include "storage/backup_tree.hpp"
#include "storage/manifest.hpp"
#include "storage/restore_point_order.hpp"
#include "storage/snapshot.hpp"

namespace ck::cli {
namespace {

struct BackupArguments {
  std::string world;
  std::string style;
  bool dated = false;
  bool allow_in_use = false;
  bool json = false;
  bool low_priority = false;
};

// Each file's digest in the world's newest restore point before this
// backup; empty for a world's first backup (or one whose newest restore
// point cannot be read: every file then counts as new).
using FileDigests = std::map<std::string, std::string>;

FileDigests newest_digests(const std::filesystem::path& world, const std::filesystem::path& backup_folder) {
  const auto location = locate_world(world);
  if (!location) return {};
  const std::filesystem::path folder =
      backup_folder / path_from_utf8(game_id_of_exact_path(location->game_folder)) / location->world_name;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return {};
  std::vector<FoundRestorePoint> points = walk_backup_tree(folder).restore_points;
  std::erase_if(points, [&folder](const FoundRestorePoint& point) {
    return point.kind != RestorePointKind::Manifest || point.path.parent_path() != folder;
  });
  ck::sort_newest_first(points);
  FileDigests digests;
  if (points.empty()) return digests;
  auto manifest = read_found_manifest(points.front());
  if (!manifest) return digests;
  for (auto& file : manifest->files) digests.emplace(std::move(file.path), std::move(file.sha256));
  return digests;
}

struct FileChanges {
  std::uint64_t added = 0;
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;
};

FileChanges compare(const FileDigests& before, const std::filesystem::path& manifest_path) {
  FileChanges changes;
  auto manifest = read_manifest(manifest_path);
  if (!manifest) return changes;
  for (const SnapshotFile& file : manifest->files) {
    const auto earlier = before.find(file.path);
    if (earlier == before.end()) {
      ++changes.added;
    } else if (earlier->second == file.sha256) {
      ++changes.unchanged;
    } else {
      ++changes.changed;
    }
  }
  return changes;
}

// Whether the folder can be backed up as a world; the snapshot itself
// refuses a missing folder or a file.
Status check_world(const std::filesystem::path& world, bool allow_in_use) {
  std::error_code error;
  if (!std::filesystem::is_directory(world, error)) return ok();
  if (!holds_level_data(world)) {
    return fail("{} is not a Minecraft world folder: it holds no {}", display_path(world), kLevelDataName);
  }
  if (world_use_state(world) == WorldLockState::Held) {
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
  command
      ->add_option("--style", arguments->style,
                   "separate: a new dated restore point; overwrite: replace the "
                   "world's current one (default: the settings' style)")
      ->check(CLI::IsMember({"separate", "overwrite"}));
  command->add_flag("--dated", arguments->dated, "Always make a dated restore point (the safety-backup form)");
  command->add_flag("--allow-in-use", arguments->allow_in_use,
                    "Back the world up even while Minecraft holds it (its files may be mid-write)");
  command->add_flag("--json", arguments->json, "Print the restore point and the summary as one JSON object");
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
    const auto backup_folder = context.backup_folder();
    if (auto placed = check_backup_folder_place(backup_folder); !placed) {
      return report_failure(context, placed.error().message);
    }
    report_step(context, fmt::format("Backing {} up into {} ({})", display_path(world), display_path(backup_folder),
                                     overwrite && !arguments->dated ? "replacing its latest restore point"
                                                                    : "a new dated restore point"));
    const auto started = std::chrono::steady_clock::now();
    const FileDigests before = newest_digests(world, backup_folder);
    // Its log lines (a repaired object, waiting for the lock) are for the
    // person running it.
    StderrLogSink log;
    ProgressLine progress({}, context.quiet);
    SnapshotSummary summary;
    SnapshotOptions options;
    options.log = &log;
    options.progress = progress.get();
    options.summary = &summary;
    options.leave_out = files_left_out_of_backup(world);
    if (arguments->low_priority) {
      // The whole command is background work: this thread too.
      if (auto lowered = enter_background_priority(); !lowered) log.log(lowered.error().message);
      options.worker_priority = WorkerPriority::Background;
    }
    // Never while a restore of the world runs: it waits, then backs up the
    // restored world.
    auto reading = WorldActivity::claim_for_backup(world, &log, nullptr);
    if (!reading) return report_failure(context, reading.error().message);
    auto created = create_snapshot(world, backup_folder, overwrite, arguments->dated, options);
    reading->release();
    progress.clear();
    if (!created) return report_failure(context, created.error().message);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const FileChanges changes = compare(before, *created);
    if (arguments->json) {
      nlohmann::ordered_json out;
      out["restore_point"] = display_path(*created);
      out["files"] = summary.files;
      out["files_new"] = changes.added;
      out["files_changed"] = changes.changed;
      out["files_unchanged"] = changes.unchanged;
      out["bytes_read"] = summary.bytes_read;
      out["bytes_added"] = summary.bytes_added;
      out["objects_added"] = summary.objects_added;
      out["seconds"] = elapsed.count();
      std::printf("%s\n", out.dump(2).c_str());
      return;
    }
    std::printf("%s\n", display_path(*created).c_str());
    std::fflush(stdout);
    if (!context.quiet) {
      std::fprintf(
          stderr, "%s\n",
          fmt::format("{} files: {} new, {} changed, {} unchanged; read {}, added {} to the store "
                      "(compressed) in {}",
                      summary.files, changes.added, changes.changed, changes.unchanged, human_bytes(summary.bytes_read),
                      human_bytes(summary.bytes_added), human_duration(elapsed))
              .c_str());
    }
  });
}

}  // namespace ck::cli

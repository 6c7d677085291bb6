// cairnkeep-cli extract RESTORE_POINT DEST [--overwrite]
//
// DEST must be new or an empty folder: rebuilding a world over other files
// would leave it half one state and half another. With --overwrite a
// folder that is not empty is replaced as a whole: the restore point is
// rebuilt into a staging folder beside it, and only once that is complete
// does it take DEST's place (the old content is removed last), so a failed
// extraction leaves DEST as it was. RESTORE_POINT takes every form of
// cli/restore_point_choice.hpp.
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "cli/restore_point_choice.hpp"
#include "legacy/restore_point.hpp"
#include "platform/canonical_path.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

struct ExtractArguments {
  std::string restore_point;
  std::string destination;
  bool overwrite = false;
};

void remove_quietly(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Whether DEST holds anything: a missing folder is empty; a file is no folder.
Result<bool> holds_something(const fs::path& destination) {
  std::error_code error;
  const auto status = fs::symlink_status(destination, error);
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return fail("{}: {}", display_path(destination), error.message());
  if (!fs::is_directory(status)) {
    return fail("{} is not a folder; name a new or empty folder to extract into", display_path(destination));
  }
  const bool empty = fs::is_empty(destination, error);
  if (error) return fail("{}: {}", display_path(destination), error.message());
  return !empty;
}

Status extract_into(const fs::path& restore_point, const fs::path& destination, Progress* progress) {
  auto extracted = extract_backup(restore_point, destination, progress);
  if (!extracted) {
    return fail("could not extract {} into {}: {}", display_path(restore_point), display_path(destination),
                extracted.error().message);
  }
  return ok();
}

// Rebuilds beside DEST, then swaps the folders.
Status replace_folder(const fs::path& restore_point, const fs::path& destination, Progress* progress) {
  const fs::path target = absolute_path(destination).lexically_normal();
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  const fs::path name = target.filename().empty() ? target.parent_path().filename() : target.filename();
  const fs::path folder = target.filename().empty() ? target.parent_path() : target;
  const fs::path staging = folder.parent_path() / fmt::format(".{}.extract-{}", display_path(name), stamp);
  const fs::path aside = folder.parent_path() / fmt::format(".{}.replaced-{}", display_path(name), stamp);
  if (auto built = extract_into(restore_point, staging, progress); !built) {
    remove_quietly(staging);
    return built;
  }
  std::error_code error;
  fs::rename(folder, aside, error);
  if (error) {
    remove_quietly(staging);
    return fail("could not move {} aside to replace it: {}", display_path(folder), error.message());
  }
  fs::rename(staging, folder, error);
  if (error) {
    std::error_code back;
    fs::rename(aside, folder, back);
    remove_quietly(staging);
    return fail("could not put the extracted folder in place of {}: {}", display_path(folder), error.message());
  }
  fs::remove_all(aside, error);
  if (error)
    return fail("extracted, but could not remove the old content kept in {}: {}", display_path(aside), error.message());
  return ok();
}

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
                    "Replace a folder that is not empty (files not in the restore point are removed)");
  command->callback([arguments, &context] {
    const auto chosen = choose_restore_point(arguments->restore_point, context.backup_folder());
    if (!chosen) return report_failure(context, chosen.error().message);
    report_step(context, fmt::format("Extracting {} into {}", display_path(*chosen), arguments->destination));
    const fs::path destination = argument_path(arguments->destination);
    const auto occupied = holds_something(destination);
    if (!occupied) return report_failure(context, occupied.error().message);
    if (*occupied && !arguments->overwrite) {
      return report_failure(context, fmt::format("{} is not empty; name a new or empty folder, or give --overwrite "
                                                 "to replace its content with the restore point",
                                                 display_path(destination)));
    }
    ProgressLine progress({{"extract", "extract"}, {"legacy backup", "extract"}}, context.quiet);
    const Status extracted = *occupied ? replace_folder(*chosen, destination, progress.get())
                                       : extract_into(*chosen, destination, progress.get());
    progress.clear();
    if (!extracted) report_failure(context, extracted.error().message);
  });
}

}  // namespace ck::cli

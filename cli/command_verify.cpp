// cairnkeep-cli verify RESTORE_POINT... | verify --all
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "legacy/restore_point.hpp"
#include "storage/store_layout.hpp"

namespace ck::cli {
namespace {

struct VerifyArguments {
  std::vector<std::string> restore_points;
  bool all = false;
};

// Every restore point under the backup folder, in path order: ".ckp"
// manifests and the legacy ".zip" backups that are not yet converted.
Result<std::vector<std::filesystem::path>> all_restore_points(const std::filesystem::path& backup_folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(backup_folder, fs::directory_options::none, ec);
  if (ec) return fail("{}: {}", display_path(backup_folder), ec.message());
  for (const fs::recursive_directory_iterator end; it != end;) {
    const auto status = it->symlink_status(ec);
    if (ec) return fail("{}: {}", display_path(it->path()), ec.message());
    if (fs::is_directory(status) && it->path().filename() == kStoreFolderName) {
      it.disable_recursion_pending();  // objects only, no restore points
    } else if (fs::is_regular_file(status) &&
               (it->path().extension() == ".ckp" || it->path().extension() == ".zip")) {
      found.push_back(it->path());
    }
    const fs::path current = it->path();
    it.increment(ec);
    if (ec) return fail("{}: {}", display_path(current), ec.message());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

void register_verify(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<VerifyArguments>();
  auto* command = app.add_subcommand("verify", "Read and check every object of restore points");
  command->add_option("RESTORE_POINT", arguments->restore_points, "Restore points to check");
  auto* all = command->add_flag("--all", arguments->all, "Check every restore point under the backup folder");
  all->excludes(command->get_option("RESTORE_POINT"));
  command->callback([arguments, &context] {
    std::vector<std::filesystem::path> targets;
    if (arguments->all) {
      auto found = all_restore_points(context.backup_folder());
      if (!found) return report_failure(context, found.error().message);
      targets = std::move(*found);
    } else {
      if (arguments->restore_points.empty()) throw CLI::RequiredError("RESTORE_POINT or --all");
      for (const auto& text : arguments->restore_points) targets.push_back(argument_path(text));
    }
    for (const auto& target : targets) {
      Status checked = [&] {
        ProgressLine progress;
        return verify_backup(target, progress.get());
      }();
      const std::string shown = display_path(target);
      if (checked) {
        std::printf("ok %s\n", shown.c_str());
      } else {
        std::printf("FAILED %s: %s\n", shown.c_str(), checked.error().message.c_str());
        context.exit_code = 1;
      }
      std::fflush(stdout);
    }
  });
}

}  // namespace ck::cli

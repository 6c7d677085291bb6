// cairnkeep-cli stats [--bytes] [--json]
//
// Figures of the backup folder's store, sizes in binary units ("807.5 MiB"),
// or as whole byte counts with --bytes. --json prints {worlds,
// restore_points, unreadable_restore_points, logical_bytes, stored_bytes,
// dedup_ratio}, byte counts always whole.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "storage/store_stats.hpp"

namespace ck::cli {
namespace {

struct StatsArguments {
  bool bytes = false;
  bool json = false;
};

}  // namespace

// Parsing and the callback happen after this function has returned, so the flags' targets live on
// the heap and the callback's copy of the shared_ptr keeps them alive. The context is captured by
// reference and must outlive the parse.
void register_stats(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<StatsArguments>();
  auto* command = app.add_subcommand("stats", "Print figures of the backup folder's store");
  command->add_flag("--bytes", arguments->bytes, "Sizes as whole byte counts instead of binary units");
  command->add_flag("--json", arguments->json, "Print the figures as one JSON object");
  command->callback([arguments, &context] {
    const auto backup_folder = context.backup_folder();
    // Checked before any counting, so that an unusable folder ends in an error and not in a set of
    // figures.
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    const auto stats = store_stats(backup_folder);
    if (arguments->json) {
      // ordered_json prints the keys in the order they are assigned here; plain nlohmann::json
      // would sort them by name.
      nlohmann::ordered_json out;
      out["worlds"] = stats.worlds;
      out["restore_points"] = stats.restore_points;
      out["unreadable_restore_points"] = stats.unreadable_manifests;
      out["logical_bytes"] = stats.logical_bytes;
      out["stored_bytes"] = stats.stored_bytes;
      out["dedup_ratio"] = stats.dedup_ratio();
      std::printf("%s\n", out.dump(2).c_str());
    } else {
      // 1536 prints as "1536" with --bytes and as "1.5 KiB" without. The JSON branch does not use
      // this, so --bytes changes nothing there.
      const auto size = [&](std::uint64_t bytes) {
        return arguments->bytes ? std::to_string(bytes) : human_bytes(bytes);
      };
      std::printf("worlds: %llu\n", static_cast<unsigned long long>(stats.worlds));
      std::printf("restore points: %llu\n", static_cast<unsigned long long>(stats.restore_points));
      std::printf("logical bytes: %s\n", size(stats.logical_bytes).c_str());
      std::printf("stored bytes: %s\n", size(stats.stored_bytes).c_str());
      std::printf("dedup ratio: %.2f\n", stats.dedup_ratio());
    }
    // Goes to stderr so that with --json stdout stays one parsable object. The exit code is not
    // touched here: unreadable restore points alone do not make the command fail.
    if (stats.unreadable_manifests > 0) {
      std::fprintf(stderr,
                   "%llu restore point(s) could not be read and are not counted; `cairnkeep-cli verify "
                   "--all` names them\n",
                   static_cast<unsigned long long>(stats.unreadable_manifests));
    }
  });
}

}  // namespace ck::cli

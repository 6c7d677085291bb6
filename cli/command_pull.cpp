// `pull [--json]`: rebuilds the backup folder from its off-site copy: every
// restore point of the target that the backup folder lacks is downloaded
// with the objects it uses, each object checked before it is kept
// (offsite/download.hpp). Prints "Pulled {} restore point(s) and {}
// object(s), {}, from {target}" and "{} restore point(s) were here
// already"; each one that could not be made local is an error line, and
// the exit status is then 1. --json prints {target, manifests, objects,
// bytes, manifests_present, problems}. A restore point already in the
// backup folder is never replaced.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/stop_flag.hpp"
#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "cli/offsite_choice.hpp"
#include "cli/progress_line.hpp"
#include "offsite/download.hpp"
#include "platform/stop_signal.hpp"
#include "settings/config.hpp"

namespace ck::cli {

void register_pull(CLI::App& app, CliContext& context) {
  auto json = std::make_shared<bool>(false);
  auto* command =
      app.add_subcommand("pull", "Download every off-site restore point the backup folder lacks, checking each object");
  command->add_flag("--json", *json, "Print the outcome as one JSON object");
  command->callback([json, &context] {
    auto stop = std::make_shared<StopFlag>();
    if (auto installed = install_stop_handler([stop] { stop->request(); }); !installed) {
      return report_failure(context, installed.error().message);
    }
    const Config config = load_settings();
    const auto backup_folder = context.backup_folder();
    auto target = open_offsite_target(config, backup_folder);
    if (!target) return report_failure(context, target.error().message);
    ProgressLine progress({{"download", "download"}}, context.quiet || *json);
    StderrLogSink log;
    offsite::DownloadOptions options;
    options.progress = progress.get();
    options.stop = stop.get();
    options.log = context.verbose ? &log : nullptr;
    const auto pulled = offsite::pull_all(backup_folder, **target, options);
    progress.clear();
    if (!pulled) return report_failure(context, pulled.error().message);
    const std::string& name = (*target)->name();
    if (*json) {
      nlohmann::ordered_json out;
      out["target"] = name;
      nlohmann::ordered_json manifests = nlohmann::ordered_json::array();
      for (const auto& path : pulled->manifests) manifests.push_back(display_path(path));
      out["manifests"] = std::move(manifests);
      out["objects"] = pulled->objects;
      out["bytes"] = pulled->bytes;
      out["manifests_present"] = pulled->manifests_present;
      nlohmann::ordered_json problems = nlohmann::ordered_json::array();
      for (const Error& problem : pulled->problems) problems.push_back(problem.message);
      out["problems"] = std::move(problems);
      std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
      if (!pulled->problems.empty()) context.exit_code = 1;
      return;
    }
    std::printf("%s\n", fmt::format("Pulled {} restore point(s) and {} object(s), {}, from {}",
                                    pulled->manifests.size(), pulled->objects, human_bytes(pulled->bytes), name)
                            .c_str());
    if (pulled->manifests_present > 0) {
      std::printf("%s\n", fmt::format("{} restore point(s) were here already", pulled->manifests_present).c_str());
    }
    for (const Error& problem : pulled->problems) report_failure(context, problem.message);
  });
}

}  // namespace ck::cli

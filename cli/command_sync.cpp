// `sync [--dry-run] [--json] [--refresh]`: brings the off-site copy up to
// date (offsite/sync.hpp) and prints what travelled:
//   "Sent {} object(s) and {} restore point(s), {}, to {target} in {}"
//   "Kept the replaced {} restore point(s) on {target} until their deletion"
//   "Removed {} restore point(s) and {} object(s) from {target}"
// then the status line the dashboard's chip shows ("{target} is up to date",
// "Uploaded {} backup file(s)"). A problem is the error line (the chip's
// "Waiting to sync: {}" reason) and exit status 1, after what was done.
// --dry-run sends and removes nothing and says what would go; --refresh
// lists the target even when the record of the last sync is trusted.
// --json prints {target, dry_run, objects_sent, bytes_sent, manifests_sent,
// manifests_replaced, manifests_removed, objects_removed, manifests_waiting,
// manifests_kept, listed, seconds, status, problem}. Ctrl+C stops it (what
// was sent stays sent).
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/stop_flag.hpp"
#include "cli/commands.hpp"
#include "cli/human_units.hpp"
#include "cli/offsite_choice.hpp"
#include "cli/progress_line.hpp"
#include "offsite/sync.hpp"
#include "offsite/sync_status.hpp"
#include "platform/stop_signal.hpp"
#include "settings/config.hpp"

namespace ck::cli {
namespace {

struct SyncArguments {
  bool dry_run = false;
  bool json = false;
  bool refresh = false;
};

void print_summary(const offsite::SyncReport& report, const std::string& target, bool dry_run) {
  const char* verb = dry_run ? "Would send" : "Sent";
  if (report.objects_sent + report.manifests_sent > 0) {
    std::printf("%s\n", fmt::format("{} {} object(s) and {} restore point(s), {}, to {} in {}", verb,
                                    report.objects_sent, report.manifests_sent, human_bytes(report.bytes_sent), target,
                                    human_duration(report.elapsed))
                            .c_str());
  }
  if (report.manifests_replaced > 0) {
    std::printf("%s\n", fmt::format("{} the replaced {} restore point(s) on {} until their deletion",
                                    dry_run ? "Would keep" : "Kept", report.manifests_replaced, target)
                            .c_str());
  }
  if (report.manifests_removed + report.objects_removed > 0) {
    std::printf("%s\n",
                fmt::format("{} {} restore point(s) and {} object(s) from {}", dry_run ? "Would remove" : "Removed",
                            report.manifests_removed, report.objects_removed, target)
                    .c_str());
  }
}

}  // namespace

void register_sync(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<SyncArguments>();
  auto* command = app.add_subcommand("sync", "Bring the off-site copy (settings: offsite.target) up to date");
  command->add_flag("--dry-run", arguments->dry_run, "Say what would be sent and removed; change nothing");
  command->add_flag("--json", arguments->json, "Print the outcome as one JSON object");
  command->add_flag("--refresh", arguments->refresh, "List the target even when the last sync's record is trusted");
  command->callback([arguments, &context] {
    auto stop = std::make_shared<StopFlag>();
    if (auto installed = install_stop_handler([stop] { stop->request(); }); !installed) {
      return report_failure(context, installed.error().message);
    }
    const Config config = load_settings();
    const auto backup_folder = context.backup_folder();
    if (auto usable = require_backup_folder(backup_folder); !usable) {
      return report_failure(context, usable.error().message);
    }
    auto target = open_offsite_target(config, backup_folder);
    if (!target) return report_failure(context, offsite::waiting_text(target.error().message));
    ProgressLine progress({{"verify", "check"}, {"upload", "upload"}}, context.quiet || arguments->json);
    StderrLogSink log;
    offsite::SyncOptions options;
    options.delete_after_days = delete_after_days(config);
    options.dry_run = arguments->dry_run;
    options.refresh_listing = arguments->refresh;
    options.progress = progress.get();
    options.stop = stop.get();
    options.log = context.verbose ? &log : nullptr;
    const Result<offsite::SyncReport> report = offsite::sync_offsite(backup_folder, **target, options);
    progress.clear();
    const std::string& name = (*target)->name();
    const std::string status = offsite::sync_status_text(report, name);
    if (arguments->json) {
      nlohmann::ordered_json out;
      out["target"] = name;
      out["dry_run"] = arguments->dry_run;
      const offsite::SyncReport shown = report ? *report : offsite::SyncReport{};
      out["objects_sent"] = shown.objects_sent;
      out["bytes_sent"] = shown.bytes_sent;
      out["manifests_sent"] = shown.manifests_sent;
      out["manifests_replaced"] = shown.manifests_replaced;
      out["manifests_removed"] = shown.manifests_removed;
      out["objects_removed"] = shown.objects_removed;
      out["manifests_waiting"] = shown.manifests_waiting;
      out["manifests_kept"] = shown.manifests_kept;
      out["listed"] = shown.listed;
      out["seconds"] = shown.elapsed.count();
      out["status"] = status;
      const std::optional<Error> problem = report ? report->problem : std::optional<Error>(report.error());
      out["problem"] = problem ? nlohmann::ordered_json(problem->message) : nlohmann::ordered_json(nullptr);
      std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
      if (problem) context.exit_code = 1;
      return;
    }
    if (!report) return report_failure(context, status);
    print_summary(*report, name, arguments->dry_run);
    if (report->problem) return report_failure(context, status);
    if (!arguments->dry_run) std::printf("%s\n", status.c_str());
  });
}

}  // namespace ck::cli

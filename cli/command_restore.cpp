// `restore RESTORE_POINT WORLD`: the restore workflow with its safety backup.
// Prints "Restored {} from {}" on stdout and records the same line in the
// monitor log, as a restore from the dashboard does.
//
// Ctrl+C or a termination request does not kill the program half way: it
// asks the restore to stop, which removes its staging folder and leaves the
// world as it was (or, once the swap has begun, finishes it), and the
// program then exits with the restore's message.
#include <cstdio>
#include <memory>
#include <string>

#include "base/cancel.hpp"
#include "base/log_sink.hpp"
#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "monitor/monitor_log.hpp"
#include "platform/stop_signal.hpp"
#include "restore/restore_world.hpp"

namespace ck::cli {
namespace {

// Prints each line on stdout, exactly as given.
class StdoutLogSink final : public LogSink {
 public:
  void log(std::string_view message) override {
    std::fprintf(stdout, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
  }
};

// Hands each line to both sinks.
class TeeLogSink final : public LogSink {
 public:
  TeeLogSink(LogSink& first, LogSink& second) : first_(first), second_(second) {}
  void log(std::string_view message) override {
    first_.log(message);
    second_.log(message);
  }

 private:
  LogSink& first_;
  LogSink& second_;
};

struct RestoreArguments {
  std::string restore_point;
  std::string world;
};

}  // namespace

void register_restore(CLI::App& app, CliContext& context) {
  auto arguments = std::make_shared<RestoreArguments>();
  CLI::App* command = app.add_subcommand("restore", "Restore a world folder from a restore point, after a safety backup");
  command->add_option("RESTORE_POINT", arguments->restore_point, "A .ckp manifest or a legacy .zip backup")->required();
  command->add_option("WORLD", arguments->world, "The world folder to replace")->required();
  command->callback([arguments, &context] {
    // Before anything else starts a thread: the handler's signal mask must be
    // inherited by the extraction's workers.
    auto cancel = std::make_shared<CancelFlag>();
    if (auto installed = install_stop_handler([cancel] { cancel->request(); }); !installed) {
      return report_failure(context, installed.error().message);
    }
    StdoutLogSink out;
    MonitorLog monitor_log;
    TeeLogSink both(out, monitor_log);
    ProgressLine progress;
    RestoreOptions options;
    options.log = &both;
    options.progress = progress.get();
    options.cancel = cancel.get();
    const Status restored = restore_world(argument_path(arguments->restore_point), argument_path(arguments->world),
                                          context.backup_folder(), options);
    if (!restored) report_failure(context, restored.error().message);
  });
}

}  // namespace ck::cli

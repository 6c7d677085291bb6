/*
 * Runs one restore for the command line and reports its outcome. The restore's log lines go
 * through one tee to stdout and to the monitor log, and the stdout side wipes the progress line
 * before each print. The sinks keep plain references, so the progress line and both sinks must be
 * declared before what uses them and outlive the restore call.
 */
#include "cli/world_restore.hpp"

#include <cstdio>
#include <string_view>

#include "base/log_sink.hpp"
#include "cli/progress_line.hpp"
#include "monitor/monitor_log.hpp"
#include "restore/restore_world.hpp"

namespace ck::cli {
namespace {

// Prints each line on stdout, exactly as given.
class StdoutLogSink final : public LogSink {
 public:
  explicit StdoutLogSink(ProgressLine& progress) : progress_(progress) {}
  void log(std::string_view message) override {
    progress_.clear();
    // The view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stdout, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
  }

 private:
  ProgressLine& progress_;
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

}  // namespace

void run_world_restore(CliContext& context, const std::filesystem::path& restore_point,
                       const std::filesystem::path& world, const std::filesystem::path& backup_folder,
                       const CancelFlag* cancel) {
  ProgressLine progress({{"backup", "safety backup"}, {"extract", "restore"}, {"legacy backup", "restore"}},
                        context.quiet);
  StdoutLogSink out(progress);
  MonitorLog monitor_log;
  TeeLogSink both(out, monitor_log);
  std::filesystem::path safety_backup;
  RestoreOptions options;
  options.log = &both;
  options.progress = progress.get();
  options.cancel = cancel;
  options.safety_backup = &safety_backup;
  const Status restored = restore_world(restore_point, world, backup_folder, options);
  // Wipes what the last update left before the failure or the safety backup line is printed.
  progress.clear();
  if (!restored) return report_failure(context, restored.error().message);
  if (!safety_backup.empty()) {
    std::printf("Safety backup of the world as it was: %s\n", display_path(safety_backup).c_str());
  }
}

}  // namespace ck::cli

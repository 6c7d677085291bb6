// `convert`: the monitor's maintenance pass on demand. Converts the legacy
// ZIP backups under the backup folder, then consolidates old local stores
// into the shared store, printing each log line on stdout. Exits 1 when any
// step logged an error (the ZIPs concerned stay where they are).
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "base/log_sink.hpp"
#include "cli/commands.hpp"
#include "legacy/legacy_convert.hpp"
#include "storage/consolidate.hpp"

namespace ck::cli {
namespace {

class StdoutLogSink final : public LogSink {
 public:
  void log(std::string_view message) override {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (message.starts_with("ERROR:")) saw_error_ = true;
  }
  [[nodiscard]] bool saw_error() const { return saw_error_; }

 private:
  bool saw_error_ = false;
};

}  // namespace

void register_convert(CLI::App& app, CliContext& context) {
  auto* command = app.add_subcommand(
      "convert", "Convert legacy ZIP backups into verified snapshots, then consolidate local stores");
  command->callback([&context] {
    const auto backup_folder = context.backup_folder();
    StdoutLogSink sink;
    const std::size_t converted = convert_legacy_backups(backup_folder, sink);
    sink.log(fmt::format("Converted {} legacy ZIP backup(s) to verified incremental storage.", converted));
    static_cast<void>(consolidate_stores(backup_folder, sink));
    if (sink.saw_error()) context.exit_code = 1;
  });
}

}  // namespace ck::cli

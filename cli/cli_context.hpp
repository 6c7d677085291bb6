// CliContext: what every command shares: the global options and the exit code
// that the command sets. Built once in main; commands run on the main thread.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/log_sink.hpp"
#include "base/result.hpp"

namespace ck::cli {

struct CliContext {
  std::string backup_dir_option;  // --backup-dir, empty when not given
  bool quiet = false;             // -q: only results and errors
  bool verbose = false;           // -v: also what each step does
  int exit_code = 0;

  // The backup folder of this run: --backup-dir, else the settings' folder,
  // else the default backup folder.
  [[nodiscard]] std::filesystem::path backup_folder() const;
};

void add_common_options(CLI::App& app, CliContext& context);

// For the commands that only read or prune a backup folder: refuses one that
// does not exist or is no folder, naming it ("backup folder {} does not
// exist; ..."), so that a mistyped --backup-dir is not taken for an empty
// backup folder (and is never created).
[[nodiscard]] Status require_backup_folder(const std::filesystem::path& backup_folder);

// For game folders named with --game-dir: one that does not exist is an
// error ("game folder {} does not exist"); one without a `saves` folder
// holds no worlds, which is said on stderr as a warning line.
[[nodiscard]] Status check_game_folder_arguments(std::span<const std::filesystem::path> game_folders);

// Warnings on stderr about where this run keeps what it writes, for the
// commands that use the settings to decide it (monitor, backup, config): a
// settings file that cannot be used (with the parser's line and column),
// and the temporary folder standing in for the settings folder or the
// backup folder where no home folder is set.
void warn_about_settings(const CliContext& context);

// The line that says how to name a game folder when none was found.
[[nodiscard]] std::string no_game_folder_hint();
// Prints, on stderr, that no game folder was found and how to name one.
void report_no_game_folder();

// With -v, one line on stderr saying what the run is doing.
void report_step(const CliContext& context, std::string_view message);

// Prints each log line on stderr, one line each.
class StderrLogSink final : public LogSink {
 public:
  void log(std::string_view message) override;
};

// Prints one error line on stderr and sets the failure exit code.
void report_failure(CliContext& context, std::string_view message);

// A path argument (UTF-8 text) as a path.
[[nodiscard]] std::filesystem::path argument_path(const std::string& text);

// Prints a path on stdout (UTF-8, lossy where the path is not Unicode).
[[nodiscard]] std::string display_path(const std::filesystem::path& path);

}  // namespace ck::cli

/*
 * Settles for all commands where backups go, how a named folder is checked before use, and how
 * messages reach the user. add_common_options ties the global flags to one CliContext; the
 * commands then read it through backup_folder, report_step and warn_about_settings, and
 * report_failure writes the exit code back into it. Folder checks return a Status for the command
 * to report, while warnings and step lines go straight to stderr, so stdout stays free for
 * results. Text from the user becomes a path in argument_path and is turned back for display in
 * display_path.
 */
#include "cli/cli_context.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "game/game_folder_worlds.hpp"
#include "platform/path_text.hpp"
#include "settings/config.hpp"

namespace ck::cli {

// The settings are loaded on each call and only when the option is empty, so nothing is cached
// between calls.
std::filesystem::path CliContext::backup_folder() const {
  if (!backup_dir_option.empty()) return argument_path(backup_dir_option);
  return backup_folder_in_use(load_settings());
}

// The parser stores its results directly in `context`, which must therefore outlive the parsing.
void add_common_options(CLI::App& app, CliContext& context) {
  // Subcommands created after this inherit it: the common options may also
  // follow the command's own ("monitor --game-dir G --backup-dir B").
  app.fallthrough();
  app.add_option("--backup-dir", context.backup_dir_option,
                 "Backup folder (default: the one from the settings, or the default backup folder)");
  app.add_flag("-q,--quiet", context.quiet, "Print only results and errors (no summaries, warnings or progress)");
  app.add_flag("-v,--verbose", context.verbose, "Also print what each step does");
}

namespace {

// "<what> {} does not exist<advice>", "<what> {} is not a folder", or the
// system's text about it.
Status require_folder(std::string_view what, const std::filesystem::path& folder, std::string_view advice) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  const std::string shown = display_path(folder);
  // Tested before `error`, because a path that is not there can set the error code too and would
  // then get the system's text without the advice.
  if (status.type() == std::filesystem::file_type::not_found) {
    return fail("{} {} does not exist{}", what, shown, advice);
  }
  if (error) return fail("{} {}: {}", what, shown, error.message());
  if (!std::filesystem::is_directory(status)) return fail("{} {} is not a folder", what, shown);
  return ok();
}

}  // namespace

Status require_backup_folder(const std::filesystem::path& backup_folder) {
  return require_folder("backup folder", backup_folder,
                        "; name the right one with --backup-dir or backup_dir in config.json");
}

// Stops at the first folder that fails. A folder without worlds only brings a warning, so the
// result can still be ok.
Status check_game_folder_arguments(std::span<const std::filesystem::path> game_folders) {
  for (const auto& game_folder : game_folders) {
    CK_TRY(require_folder("game folder", game_folder, ""));
    if (!is_game_or_server_folder(game_folder)) {
      std::fprintf(stderr,
                   "warning: game folder %s has neither a saves folder nor server.properties, so it holds no "
                   "worlds\n",
                   display_path(game_folder).c_str());
    }
  }
  return ok();
}

void warn_about_settings(const CliContext& context) {
  if (context.quiet) return;
  // One read serves both the problem report and the backup folder choice, so the two warnings
  // describe the same state of the file.
  const SettingsRead read = read_settings();
  const auto warn = [](const std::string& line) { std::fprintf(stderr, "warning: %s\n", line.c_str()); };
  if (read.problem) {
    warn(
        fmt::format("the settings file {} cannot be used ({}); the defaults stand in for it, and the next saved "
                    "setting keeps it as config.json.unreadable-<date>",
                    display_path(settings_file_path()), *read.problem));
  }
  if (const FolderInUse settings = settings_folder_in_use(); settings.in_temporary_folder) {
    warn(
        fmt::format("no home folder is set, so the settings and the monitor log are kept in {} inside the "
                    "temporary folder, which the system may empty at any restart",
                    display_path(settings.path)));
  }
  // An explicit --backup-dir makes only the last warning pointless; the settings and the log still
  // live in the settings folder.
  if (!context.backup_dir_option.empty()) return;
  if (const FolderInUse backups = backup_folder_choice(read.config); backups.in_temporary_folder) {
    warn(
        fmt::format("no home folder is set, so backups go to {} inside the temporary folder, which the system "
                    "may empty at any restart; give --backup-dir to choose a lasting backup folder",
                    display_path(backups.path)));
  }
}

std::string no_game_folder_hint() {
  return fmt::format("Name a game folder with --game-dir, or add it to \"game_dirs\" in {}",
                     display_path(settings_file_path()));
}

void report_no_game_folder() {
  std::fprintf(stderr, "No Minecraft game folder was found. %s\n", no_game_folder_hint().c_str());
}

void report_step(const CliContext& context, std::string_view message) {
  // With both flags given, -q wins over -v.
  if (context.verbose && !context.quiet)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

void StderrLogSink::log(std::string_view message) {
  // A string_view need not end in a null character, so the length is passed along with the
  // pointer.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

// Prints even with -q and does not end the command: the caller has to return right after it.
void report_failure(CliContext& context, std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  context.exit_code = 1;
}

std::filesystem::path argument_path(const std::string& text) {
  return path_from_utf8(text);
}

std::string display_path(const std::filesystem::path& path) {
  return path_to_lossy_utf8(path);
}

}  // namespace ck::cli

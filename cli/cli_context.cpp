#include "cli/cli_context.hpp"

#include <cstdio>

#include "platform/path_text.hpp"
#include "settings/config.hpp"

namespace ck::cli {

std::filesystem::path CliContext::backup_folder() const {
  if (!backup_dir_option.empty()) return argument_path(backup_dir_option);
  return backup_folder_in_use(load_settings());
}

void add_common_options(CLI::App& app, CliContext& context) {
  // Subcommands created after this inherit it: the common options may also
  // follow the command's own ("monitor --game-dir G --backup-dir B").
  app.fallthrough();
  app.add_option("--backup-dir", context.backup_dir_option,
                 "Backup folder (default: the one from the settings, or the default backup folder)");
}

void report_failure(CliContext& context, std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  context.exit_code = 1;
}

std::filesystem::path argument_path(const std::string& text) { return path_from_utf8(text); }

std::string display_path(const std::filesystem::path& path) { return path_to_lossy_utf8(path); }

}  // namespace ck::cli

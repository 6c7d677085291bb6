// The commands of cairnkeep-cli. Each register_* adds one subcommand, in its
// own file (command_<name>.cpp); register_commands adds them all.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/cli_context.hpp"

namespace ck::cli {

void register_commands(CLI::App& app, CliContext& context);

void register_config(CLI::App& app, CliContext& context);
void register_discover(CLI::App& app, CliContext& context);
void register_backup(CLI::App& app, CliContext& context);
void register_extract(CLI::App& app, CliContext& context);
void register_verify(CLI::App& app, CliContext& context);
void register_prune(CLI::App& app, CliContext& context);
void register_convert(CLI::App& app, CliContext& context);
void register_monitor(CLI::App& app, CliContext& context);
void register_list(CLI::App& app, CliContext& context);
void register_restore(CLI::App& app, CliContext& context);
void register_stats(CLI::App& app, CliContext& context);
void register_forget(CLI::App& app, CliContext& context);
void register_sync(CLI::App& app, CliContext& context);
void register_pull(CLI::App& app, CliContext& context);

}  // namespace ck::cli

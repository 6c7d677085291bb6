// cairnkeep-cli: the entry of the command-line program. Each command lives in
// its own file and is registered here; output goes to stdout, one-line
// errors to stderr; exit codes are 0 success, 1 failure, 2 usage error.
#include <CLI/CLI.hpp>

#include "cli/cli_context.hpp"
#include "cli/commands.hpp"

int ck_cli_main(int argc, char** argv) {
  CLI::App app{"Cairnkeep: verified, deduplicated backups of Minecraft Java Edition worlds"};
  app.require_subcommand(1);
  ck::cli::CliContext context;
  ck::cli::add_common_options(app, context);
  ck::cli::register_commands(app, context);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  return context.exit_code;
}

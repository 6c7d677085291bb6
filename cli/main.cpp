// cairnkeep-cli: the entry of the command-line program. Each command lives in
// its own file and is registered here; output goes to stdout, one-line
// errors to stderr; exit codes are 0 success, 1 failure, 2 usage error.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/cli_context.hpp"
#include "cli/commands.hpp"
#include "storage/manifest.hpp"

namespace {

// The list of commands with their one-line descriptions.
std::string command_list(const CLI::App& app) {
  std::string list;
  // The empty filter makes get_subcommands return every registered command; without an argument it
  // returns only those found on the command line.
  for (const CLI::App* command : app.get_subcommands({})) {
    list += fmt::format("  {:<10} {}\n", command->get_name(), command->get_description());
  }
  return list;
}

constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  success\n"
    "  1  failure (the error line on stderr names the file or folder)\n"
    "  2  usage error (an unknown command or option, a missing argument)\n";

// Fixed text, not derived from the app: a change to the common options has to be repeated here.
std::string global_options() {
  return "Global options (before or after the command):\n"
         "  --backup-dir DIR  backup folder (default: backup_dir from the settings, else the default folder)\n"
         "  -q, --quiet       print only results and errors\n"
         "  -v, --verbose     also print what each step does\n"
         "  --version         print the version and the store format it writes\n";
}

}  // namespace

int ck_cli_main(int argc, char** argv) {
  CLI::App app{"Cairnkeep: verified, deduplicated backups of Minecraft Java Edition worlds"};
  app.require_subcommand(1);
  app.set_version_flag("--version", fmt::format("cairnkeep-cli {}\nwrites: {} version {}, shared object store",
                                                CAIRNKEEP_VERSION, ck::kManifestFormat, ck::kManifestVersionShared));
  // Shared by all commands, which hold it by reference. It lives until after the parse, and its
  // exit_code becomes the program's exit status.
  ck::cli::CliContext context;
  ck::cli::add_common_options(app, context);
  ck::cli::register_commands(app, context);
  // Registered before the footer loop and the command list below, so that "help" gets the footer
  // and is listed as well.
  auto* help = app.add_subcommand("help", "Show the commands, or one command's options: help COMMAND");
  std::string help_topic;
  help->add_option("COMMAND", help_topic, "The command to explain");
  const std::string footer = "\n" + global_options() + "\n" + kExitStatus;
  for (CLI::App* command : app.get_subcommands({})) {
    command->footer(footer);
    for (CLI::App* nested : command->get_subcommands({})) nested->footer(footer);
  }
  // The list is built once, here, so a command registered after this point would be missing from
  // the main help.
  app.footer("\nCommands:\n" + command_list(app) + "\n" + kExitStatus +
             "\nRun `cairnkeep-cli COMMAND --help` for a command's options.");
  // Capturing locals by reference works because the callback runs inside app.parse, while this
  // function is still active. Without a COMMAND the topic is the app itself.
  help->callback([&] {
    CLI::App* topic = help_topic.empty() ? &app : nullptr;
    if (!topic) {
      for (CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == help_topic) topic = command;
      }
    }
    if (!topic) {
      std::fprintf(stderr, "unknown command \"%s\"; the commands are:\n%s", help_topic.c_str(),
                   command_list(app).c_str());
      // A callback returns nothing, so the usage error travels through the context to the final
      // return.
      context.exit_code = 2;
      return;
    }
    // App::help would describe the command being run ("help" itself).
    const std::string name = topic == &app ? app.get_name() : app.get_name() + " " + topic->get_name();
    std::fputs(app.get_formatter()->make_help(topic, name, CLI::AppFormatMode::Normal).c_str(), stdout);
  });
  try {
    // Runs the chosen command's callback too. --help and --version end in CLI::Success, which
    // derives from ParseError and therefore has to be caught first.
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    // A first word that is no option and no command: say so, with the list.
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      if (word.starts_with("-")) {
        // The folder is a separate word and must not be taken for a command: in "--backup-dir /b
        // stast" the word looked up is "stast". The form "--backup-dir=/b" is a single word and
        // needs no skip.
        if (word == "--backup-dir") ++i;
        continue;
      }
      const auto commands = app.get_subcommands({});
      const bool known = std::any_of(commands.begin(), commands.end(),
                                     [&word](const CLI::App* command) { return command->check_name(word); });
      if (!known) {
        std::fprintf(stderr, "unknown command \"%s\"; the commands are:\n%s", word.c_str(), command_list(app).c_str());
        return 2;
      }
      // Only the first word that is no option is judged; if it is a command, the parse error
      // itself is reported below.
      break;
    }
    // A required argument missing from a command raises the same error name, so the empty list of
    // parsed commands is what tells "no command" apart.
    if (error.get_name() == "RequiredError" && app.get_subcommands().empty()) {
      std::fprintf(stderr, "no command given; the commands are:\n%s", command_list(app).c_str());
      return 2;
    }
    // Called for the message it prints; CLI11's own exit number is dropped in favour of the
    // documented 2.
    app.exit(error);
    return 2;
  }
  return context.exit_code;
}

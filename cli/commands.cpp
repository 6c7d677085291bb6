#include "cli/commands.hpp"

namespace ck::cli {

// One line per command; each command's register function lives in its own file.
void register_commands(CLI::App& app, CliContext& context) {
  register_config(app, context);
  register_discover(app, context);
  register_backup(app, context);
  register_extract(app, context);
  register_verify(app, context);
  register_prune(app, context);
  register_convert(app, context);
  register_monitor(app, context);
  register_list(app, context);
  register_restore(app, context);
  register_stats(app, context);
  register_forget(app, context);
  register_sync(app, context);
  register_pull(app, context);
}

}  // namespace ck::cli

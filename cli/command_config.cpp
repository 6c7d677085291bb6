// config: where the settings file is, the values loaded from it (the
// defaults where it cannot be read), the backup folder this run uses and
// the monitor log's path. Warnings (a settings file that cannot be used,
// folders in the temporary folder) go to stderr.
//
//   config set KEY VALUE      backup_dir PATH, backup_mode separate|overwrite,
//                             sound_enabled true|false, retention.keep_last N
//                             (and keep_hourly, keep_daily, keep_weekly,
//                             keep_monthly), server_backup_minutes N,
//                             legacy_idle_seconds N, and a server's console:
//                             rcon.SERVER_FOLDER.password PASSWORD (- reads
//                             it from stdin), rcon.SERVER_FOLDER.port N,
//                             rcon.SERVER_FOLDER.host HOST; where off-site
//                             copies go: offsite.target FOLDER|REMOTE:PATH
//                             (checked at once by writing a small file
//                             there), offsite.delete_after_days N,
//                             offsite.rclone PATH
//   config unset KEY          backup_dir, backup_mode, sound_enabled (back to
//                             true), retention (every rule) or retention.keep_*,
//                             server_backup_minutes, legacy_idle_seconds, rcon
//                             (every console), rcon.SERVER_FOLDER (one), or its
//                             .host or .port, offsite (every key) or offsite.*
// `config` shows every value; a console's password as "(hidden)".
//   config add-game-dir DIR   appends a game folder to game_dirs (once)
//   config remove-game-dir DIR
//
// Changes go through the settings writer the dashboard uses (a file that
// could not be used is first kept under a name of its own), and each prints
// one line saying what changed. A retention key is written only once set.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "cli/commands.hpp"
#include "game/game_folder_worlds.hpp"
#include "monitor/monitor_log.hpp"
#include "offsite/target.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "settings/config.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

void print_line(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
}

// Used both for parsing keys and for printing them, so the names `config` shows are the ones
// `config set` accepts.
constexpr std::string_view kRetentionPrefix = "retention.";

// The rule a "retention.keep_*" key names, or null.
std::optional<std::uint32_t> RetentionPolicy::*rule_of(std::string_view key) {
  // "retention.keep_last" is cut to "keep_last" and looked up in kRetentionRules. A bare
  // "retention" has no dot and gives null, which apply_unset handles in a branch of its own. Null
  // tests false, so the `else if` chains of apply_set and apply_unset move on to their next key.
  if (!key.starts_with(kRetentionPrefix)) return nullptr;
  key.remove_prefix(kRetentionPrefix.size());
  for (const auto& [name, member] : kRetentionRules) {
    if (name == key) return member;
  }
  return nullptr;
}

// Text for the help and the error messages only. A new key also needs its branches in apply_set
// and apply_unset, and a line in show.
constexpr std::string_view kKeys =
    "backup_dir, backup_mode, sound_enabled, retention.keep_last, retention.keep_hourly, retention.keep_daily, "
    "retention.keep_weekly, retention.keep_monthly, server_backup_minutes, legacy_idle_seconds, "
    "rcon.SERVER_FOLDER.password, rcon.SERVER_FOLDER.port, rcon.SERVER_FOLDER.host, offsite.target, "
    "offsite.delete_after_days, offsite.rclone";

constexpr std::string_view kRconPrefix = "rcon.";

// "rcon.SERVER_FOLDER.FIELD" (the field after the last dot; the folder may
// hold dots of its own), or "rcon.SERVER_FOLDER" when `with_field` is false.
struct RconKey {
  // Absolute and lexically normal once rcon_key_of has filled it; rcon_entry relies on that when
  // it compares.
  fs::path server_folder;
  std::string field;
};
// With a field, "rcon./srv/mc.v2.port" splits at the last dot into the folder "/srv/mc.v2" and the
// field "port". Without one, everything after "rcon." is the folder. The field name is not checked
// here; the callers do that.
std::optional<RconKey> rcon_key_of(std::string_view key, bool with_field) {
  if (!key.starts_with(kRconPrefix)) return std::nullopt;
  key.remove_prefix(kRconPrefix.size());
  RconKey parsed;
  if (with_field) {
    const auto dot = key.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    parsed.field = std::string(key.substr(dot + 1));
    key = key.substr(0, dot);
  }
  // Refuses a key that names no folder, such as "rcon..port", where nothing stands before the last
  // dot.
  if (key.empty()) return std::nullopt;
  // A relative folder is resolved against the current directory, so the stored entry does not
  // depend on where later commands run. The normal form is worked out from the text alone, so
  // symbolic links are not followed.
  parsed.server_folder = std::filesystem::absolute(argument_path(std::string(key))).lexically_normal();
  return parsed;
}

// The result points into config.rcon, so it holds only until an entry is added or removed. The
// stored folder is normalized for the comparison and is not rewritten. Returns null when no
// console matches.
ServerRcon* rcon_entry(Config& config, const fs::path& server_folder) {
  for (ServerRcon& entry : config.rcon) {
    if (entry.server_folder.lexically_normal() == server_folder) return &entry;
  }
  return nullptr;
}

// A whole number from 1 to `largest`.
std::optional<std::uint32_t> positive_number(const std::string& value, std::uint64_t largest) {
  // from_chars takes no leading space or sign, and reports a number too big for 64 bits as an
  // error. Comparing `end` with the end of the text refuses trailing characters such as "30x", and
  // also an empty value fails.
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc{} || end != value.data() + value.size() || number == 0 || number > largest) {
    return std::nullopt;
  }
  // Loses nothing as long as `largest` fits in 32 bits, which holds for both callers.
  return static_cast<std::uint32_t>(number);
}

// Only the password creates a console entry; port and host need one that exists. An entry made
// here therefore has a password from the start.
Status apply_rcon_set(Config& config, const RconKey& key, const std::string& value) {
  ServerRcon* entry = rcon_entry(config, key.server_folder);
  const std::string shown = display_path(key.server_folder);
  if (key.field == "password") {
    if (value.empty()) return fail("rcon.{}.password needs the console's password", shown);
    if (entry == nullptr) {
      // The new entry has an empty host and no port, and show leaves both lines out until they are
      // set.
      config.rcon.push_back(ServerRcon{key.server_folder, "", std::nullopt, value});
    } else {
      entry->password = value;
    }
    return ok();
  }
  // The field name is checked before the entry, so a mistyped field is reported as such even where
  // no console is set.
  if (key.field != "port" && key.field != "host") {
    return fail("unknown setting \"rcon.{}.{}\"; a console has password, port and host", shown, key.field);
  }
  if (entry == nullptr) {
    return fail("no console is set for {}; set rcon.{}.password first", shown, shown);
  }
  if (key.field == "port") {
    const auto port = positive_number(value, 65535);
    if (!port) return fail("rcon.{}.port must be a port number from 1 to 65535, not \"{}\"", shown, value);
    // The limit of 65535 above makes this narrowing exact.
    entry->port = static_cast<std::uint16_t>(*port);
  } else {
    if (value.empty()) return fail("rcon.{}.host needs a host name or address", shown);
    entry->host = value;
  }
  return ok();
}

// A target as the settings keep it: a remote as given, a folder as an
// absolute path. Checked by a small write there before it is kept.
Result<std::string> checked_target(const std::string& value, const Config& config,
                                   const std::filesystem::path& backup_folder) {
  std::string target = value;
  // A remote, or a value that starts with a colon, is kept as typed. Anything else is a folder and
  // becomes absolute, so "copies" given in /home/u is stored as "/home/u/copies" and means the
  // same place from any directory.
  if (!offsite::names_remote(value) && !value.starts_with(':')) {
    const auto text = path_to_utf8(std::filesystem::absolute(argument_path(value)).lexically_normal());
    if (!text) return fail("path contains invalid UTF-8 characters");
    target = *text;
  }
  // Uses the rclone path already in the settings, so a custom offsite.rclone has to be set before
  // the target that needs it.
  auto opened = offsite::open_target({target, config.offsite.rclone}, temporary_folder());
  if (!opened) return fail("{}; offsite.target was not changed", opened.error().message);
  // Comes before the write test, so a target refused because of the backup folder has had no test
  // file put in it.
  if (auto apart = (*opened)->check_apart_from(backup_folder); !apart) {
    return fail("{}; offsite.target was not changed", apart.error().message);
  }
  if (auto written = (*opened)->check_writable(nullptr); !written) {
    return fail("could not write to {}: {}; offsite.target was not changed", target, written.error().message);
  }
  return target;
}

// Each branch checks its value before it assigns, so a refusal leaves `config` as it was. The
// chain compares exact names first where it can; retention and console keys are recognized by
// parsing them.
Status apply_set(Config& config, const std::string& key, const std::string& value,
                 const std::filesystem::path& backup_folder) {
  if (key == "backup_dir") {
    if (value.empty())
      return fail("backup_dir needs a folder path; `config unset backup_dir` goes back to the default");
    // Stored as an absolute path, because a relative one would mean a different folder for each
    // directory a command is run from.
    config.backup_dir = std::filesystem::absolute(argument_path(value)).lexically_normal();
  } else if (key == "backup_mode") {
    const auto mode = parse_backup_mode(value);
    if (!mode) return fail("backup_mode must be separate or overwrite, not \"{}\"", value);
    config.backup_mode = mode;
  } else if (key == "sound_enabled") {
    // Only these two spellings count; "True", "yes" and "1" are refused.
    if (value != "true" && value != "false") return fail("sound_enabled must be true or false, not \"{}\"", value);
    config.sound_enabled = value == "true";
  } else if (auto member = rule_of(key)) {
    // Parsed in 64 bits and then held to the 32-bit maximum: 4294967295 is accepted, 4294967296
    // refused. Zero passes this test and gets its own message below, which names the command that
    // removes the rule.
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size() ||
        number > std::numeric_limits<std::uint32_t>::max()) {
      return fail("{} must be a whole number of restore points or periods, not \"{}\"", key, value);
    }
    // As on the command line: a rule of 0 keeps nothing, and a policy of
    // such rules would make every forget refuse.
    if (number == 0) {
      return fail(ErrorKind::Refused, "{} must be 1 or more; `config unset {}` removes the rule", key, key);
    }
    // `member` is a pointer to one of the policy's fields, so this one line serves all the keep_*
    // rules.
    config.retention.*member = static_cast<std::uint32_t>(number);
  } else if (key == "offsite.target") {
    if (value.empty())
      return fail("offsite.target needs a folder or REMOTE:PATH; `config unset offsite.target` turns it off");
    // CK_TRY returns the failure from apply_set before the assignment, so a target that fails its
    // checks leaves the earlier one in place.
    config.offsite.target = CK_TRY(checked_target(value, config, backup_folder));
  } else if (key == "offsite.delete_after_days") {
    // Parsed straight into 32 bits: from_chars itself reports a larger number as out of range, so
    // no upper limit is tested.
    std::uint32_t days = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), days);
    if (error != std::errc{} || end != value.data() + value.size() || days == 0) {
      return fail("offsite.delete_after_days must be a whole number of days, 1 or more, not \"{}\"", value);
    }
    config.offsite.delete_after_days = days;
  } else if (key == "offsite.rclone") {
    if (value.empty()) return fail("offsite.rclone needs the rclone program's path");
    // Taken as a path, not as a name to look up: "rclone" alone becomes a file of that name in the
    // current directory. Whether the program exists is not checked here.
    config.offsite.rclone = std::filesystem::absolute(argument_path(value)).lexically_normal();
  } else if (key == "server_backup_minutes" || key == "legacy_idle_seconds") {
    // Both keys share the check and the range 1 to 4294967295; only the unit in the message and
    // the field assigned differ.
    const auto number = positive_number(value, std::numeric_limits<std::uint32_t>::max());
    if (!number) {
      return fail("{} must be a whole number of {}, 1 or more, not \"{}\"", key,
                  key == "server_backup_minutes" ? "minutes" : "seconds", value);
    }
    (key == "server_backup_minutes" ? config.server_backup_minutes : config.legacy_idle_seconds) = *number;
  } else if (auto rcon = rcon_key_of(key, true)) {
    // Returns directly, since apply_rcon_set gives its own message for an unknown field or a
    // console that is not set.
    return apply_rcon_set(config, *rcon, value);
  } else if (key == "game_dirs") {
    return fail("game_dirs is a list: use `config add-game-dir DIR` and `config remove-game-dir DIR`");
  } else {
    return fail("unknown setting \"{}\"; the settings are {}", key, kKeys);
  }
  return ok();
}

// Unsetting a value that is not set succeeds without a change. Only an unknown key, or a console
// that is not in the settings, is an error.
Status apply_unset(Config& config, const std::string& key) {
  if (key == "backup_dir") {
    config.backup_dir.reset();
  } else if (key == "backup_mode") {
    config.backup_mode.reset();
  } else if (key == "sound_enabled") {
    // This field is a plain bool with no unset state, so its default is written out here.
    config.sound_enabled = true;
  } else if (key == "retention") {
    config.retention = RetentionPolicy{};
  } else if (auto member = rule_of(key)) {
    (config.retention.*member).reset();
  } else if (key == "offsite") {
    // A fresh OffsiteConfig clears the target, the deletion period and the rclone path together.
    config.offsite = OffsiteConfig{};
  } else if (key == "offsite.target") {
    config.offsite.target.reset();
  } else if (key == "offsite.delete_after_days") {
    config.offsite.delete_after_days.reset();
  } else if (key == "offsite.rclone") {
    config.offsite.rclone.reset();
  } else if (key == "game_dirs") {
    config.game_dirs.clear();
  } else if (key == "server_backup_minutes") {
    config.server_backup_minutes.reset();
  } else if (key == "legacy_idle_seconds") {
    config.legacy_idle_seconds.reset();
  } else if (key == "rcon") {
    config.rcon.clear();
  } else if (auto field = rcon_key_of(key, true); field && (field->field == "host" || field->field == "port")) {
    // This branch is tried before the whole-console one. "rcon./srv/mc.port" clears just the port,
    // while "rcon./srv/mc.v2" ends in neither host nor port and falls through to be read as a
    // folder.
    ServerRcon* entry = rcon_entry(config, field->server_folder);
    if (entry == nullptr) return fail("no console is set for {}", display_path(field->server_folder));
    if (field->field == "host") entry->host.clear();
    if (field->field == "port") entry->port.reset();
  } else if (auto whole = rcon_key_of(key, false)) {
    // Comparing the sizes shows whether anything matched. If the file lists the same folder more
    // than once, all of its entries go.
    const auto before = config.rcon.size();
    std::erase_if(config.rcon, [&](const ServerRcon& entry) {
      return entry.server_folder.lexically_normal() == whole->server_folder;
    });
    if (config.rcon.size() == before) return fail("no console is set for {}", display_path(whole->server_folder));
  } else {
    return fail("unknown setting \"{}\"; the settings are game_dirs, retention, rcon, rcon.SERVER_FOLDER, offsite, {}",
                key, kKeys);
  }
  return ok();
}

// The password, when the value is "-": one line of stdin.
std::string value_or_stdin(const std::string& value) {
  // Any other value passes through unchanged. Reading stops at the first newline or at the end of
  // input, and a carriage return before the newline is dropped, so a CRLF line gives the same
  // password. Empty input gives an empty string, which apply_rcon_set refuses.
  if (value != "-") return value;
  std::string line;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Changes one thing in the settings file as it is now, then says what changed.
void change_settings(CliContext& context, const std::function<Status(Config&)>& change, const std::string& said) {
  // Keeps the error of `change` itself apart from errors in saving. It starts as ok, so if
  // update_settings fails without calling `change`, the failure is reported as a save error.
  Status refused = ok();
  StderrLogSink log;
  auto saved = update_settings(
      [&](Config& config) {
        // Returned as well as kept, so that update_settings learns of the refusal.
        refused = change(config);
        return refused;
      },
      &log);
  // Checked before `saved`, so a refused value is reported in its own words and not as a file that
  // could not be saved.
  if (!refused) return report_failure(context, refused.error().message);
  if (!saved) {
    return report_failure(context, fmt::format("could not save the settings file {}: {}",
                                               display_path(settings_file_path()), saved.error().message));
  }
  // Reached only after both checks, although callers build the text beforehand. The line reads,
  // for example, "Set backup_mode to separate in" and then the file's path.
  std::printf("%s in %s\n", said.c_str(), display_path(settings_file_path()).c_str());
}

// Prints the keys under the names that `config set` takes. backup_dir and backup_mode show "null"
// when unset, while the other optional settings are left out.
void show(const CliContext& context) {
  const Config config = load_settings();
  print_line("settings_file", display_path(settings_file_path()));
  // An empty list is marked with "[]", so it cannot be mistaken for output that was cut short.
  std::printf("game_dirs:%s\n", config.game_dirs.empty() ? " []" : "");
  for (const auto& dir : config.game_dirs) std::printf("  %s\n", display_path(dir).c_str());
  print_line("backup_dir", config.backup_dir ? display_path(*config.backup_dir) : "null");
  print_line("backup_mode", config.backup_mode ? std::string(backup_mode_name(*config.backup_mode)) : "null");
  print_line("sound_enabled", config.sound_enabled ? "true" : "false");
  for (const auto& [name, member] : kRetentionRules) {
    // A rule that is not set has no value and gets no line, which keeps it distinct from one with
    // a number.
    if (const auto& count = config.retention.*member) {
      print_line(std::string(kRetentionPrefix) + std::string(name), std::to_string(*count));
    }
  }
  if (config.offsite.target) print_line("offsite.target", *config.offsite.target);
  if (config.offsite.delete_after_days) {
    print_line("offsite.delete_after_days", std::to_string(*config.offsite.delete_after_days));
  }
  if (config.offsite.rclone) print_line("offsite.rclone", display_path(*config.offsite.rclone));
  if (config.server_backup_minutes) print_line("server_backup_minutes", std::to_string(*config.server_backup_minutes));
  if (config.legacy_idle_seconds) print_line("legacy_idle_seconds", std::to_string(*config.legacy_idle_seconds));
  for (const ServerRcon& entry : config.rcon) {
    const std::string key = std::string(kRconPrefix) + display_path(entry.server_folder);
    if (!entry.host.empty()) print_line(key + ".host", entry.host);
    if (entry.port) print_line(key + ".port", std::to_string(*entry.port));
    // The password itself never reaches the output. "(none)" can appear for an entry in the file
    // with an empty password, as `config set` refuses to store one.
    print_line(key + ".password", entry.password.empty() ? "(none)" : "(hidden)");
  }
  // The folder this run would use, with --backup-dir taken into account, so it can differ from the
  // backup_dir setting above.
  print_line("backup_folder", display_path(context.backup_folder()));
  print_line("monitor_log", display_path(monitor_log_path()));
}

}  // namespace

void register_config(CLI::App& app, CliContext& context) {
  auto* command = app.add_subcommand(
      "config", "Show or change the settings (the file, its values, the backup folder and the monitor log)");
  command->callback([command, &context] {
    // CLI11 runs the parent command's callback even when a subcommand was given, so without this
    // test each `config set` would also print the whole list.
    if (command->get_subcommands().empty()) {
      warn_about_settings(context);
      show(context);
    }
  });

  struct Pair {
    std::string key;
    std::string value;
  };
  // Parsing happens after this function has returned, so the option storage lives on the heap and
  // each callback holds a share of it. The four subcommands use the same two strings; `context` is
  // held by reference and must outlive the parsing.
  auto pair = std::make_shared<Pair>();
  auto* set = command->add_subcommand("set", "Set one setting: KEY VALUE");
  set->add_option("KEY", pair->key, std::string("One of ") + std::string(kKeys))->required();
  set->add_option("VALUE", pair->value, "Its new value")->required();
  set->callback([pair, &context] {
    // A password is never shown, and may come from stdin ("-") rather than
    // the command line, which other users of the machine can see.
    const bool secret = pair->key.starts_with(kRconPrefix) && pair->key.ends_with(".password");
    // Only a console's password treats "-" as a request to read stdin; for any other key it is the
    // literal value.
    const std::string value = secret ? value_or_stdin(pair->value) : pair->value;
    // Capturing locals by reference works because change_settings has finished with the function
    // when it returns. The confirmation for a password names the key and leaves out the value.
    change_settings(
        context, [&](Config& config) { return apply_set(config, pair->key, value, context.backup_folder()); },
        secret ? fmt::format("Set {} (hidden)", pair->key) : fmt::format("Set {} to {}", pair->key, value));
  });

  auto* unset = command->add_subcommand("unset", "Return one setting to its default: KEY");
  unset
      ->add_option("KEY", pair->key,
                   "backup_dir, backup_mode, sound_enabled, game_dirs, retention, retention.keep_*, "
                   "server_backup_minutes, legacy_idle_seconds, rcon, rcon.SERVER_FOLDER or its .host or .port, "
                   "offsite or offsite.*")
      ->required();
  unset->callback([pair, &context] {
    change_settings(
        context, [&](Config& config) { return apply_unset(config, pair->key); }, fmt::format("Unset {}", pair->key));
  });

  auto* add = command->add_subcommand("add-game-dir", "Add a game folder to game_dirs");
  add->add_option("DIR", pair->value, "The game folder (the one that holds saves)")->required();
  add->callback([pair, &context] {
    // The same absolute, normal form is used for the check, the comparison and the stored entry,
    // so "./game" and its full path count as one folder.
    const fs::path folder = std::filesystem::absolute(argument_path(pair->value)).lexically_normal();
    // Only a warning: the folder is added all the same, since a saves folder may appear later.
    if (!is_game_or_server_folder(folder)) {
      std::fprintf(stderr, "warning: %s has neither a saves folder nor server.properties yet, so it holds no worlds\n",
                   display_path(folder).c_str());
    }
    change_settings(
        context,
        [&](Config& config) -> Status {
          // A folder that is already listed is not added again, and the command still succeeds.
          if (std::find(config.game_dirs.begin(), config.game_dirs.end(), folder) == config.game_dirs.end()) {
            config.game_dirs.push_back(folder);
          }
          return ok();
        },
        fmt::format("Added {} to game_dirs", display_path(folder)));
  });

  auto* remove = command->add_subcommand("remove-game-dir", "Remove a game folder from game_dirs");
  remove->add_option("DIR", pair->value, "The game folder as config lists it")->required();
  remove->callback([pair, &context] {
    // Kept as typed next to the absolute form, because the list may hold a path in a spelling that
    // normalizing would change, such as a relative one. Either form matches.
    const fs::path given = argument_path(pair->value);
    const fs::path absolute = std::filesystem::absolute(given).lexically_normal();
    change_settings(
        context,
        [&](Config& config) -> Status {
          const auto before = config.game_dirs.size();
          std::erase_if(config.game_dirs, [&](const fs::path& dir) { return dir == given || dir == absolute; });
          // An unchanged size means no entry matched. The failure goes back through
          // change_settings, so the command exits with an error instead of claiming a removal.
          if (config.game_dirs.size() == before) {
            return fail("{} is not in game_dirs; `cairnkeep-cli config` lists them", display_path(given));
          }
          return ok();
        },
        fmt::format("Removed {} from game_dirs", display_path(given)));
  });
}

}  // namespace ck::cli

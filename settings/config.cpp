#include "settings/config.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <span>

#include "base/utf8.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/known_folders.hpp"
#include "platform/local_time.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "settings/json_position.hpp"
#include "settings/json_syntax.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace ck {
namespace {

constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";
constexpr std::string_view kBackupFolderName = "Minecraft World Backups";

// Field decoders: each returns false when the value has the wrong type.
bool decode_game_dirs(const Json& value, Config& config) {
  if (!value.is_array()) return false;
  std::vector<fs::path> dirs;
  dirs.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return false;
    dirs.push_back(path_from_utf8(item.get_ref<const std::string&>()));
  }
  config.game_dirs = std::move(dirs);
  return true;
}

bool decode_backup_dir(const Json& value, Config& config) {
  if (value.is_null()) {
    config.backup_dir.reset();
    return true;
  }
  if (!value.is_string()) return false;
  config.backup_dir = path_from_utf8(value.get_ref<const std::string&>());
  return true;
}

bool decode_backup_mode(const Json& value, Config& config) {
  if (value.is_null()) {
    config.backup_mode.reset();
    return true;
  }
  if (!value.is_string()) return false;
  const auto mode = parse_backup_mode(value.get_ref<const std::string&>());
  if (!mode) return false;
  config.backup_mode = mode;
  return true;
}

bool decode_sound_enabled(const Json& value, Config& config) {
  if (!value.is_boolean()) return false;
  config.sound_enabled = value.get<bool>();
  return true;
}

// An unknown key inside the retention object fails the whole object: a
// misspelt rule skipped would keep fewer restore points than the user meant.
bool decode_retention(const Json& value, Config& config) {
  if (!value.is_object()) return false;
  RetentionPolicy policy;
  for (const auto& [key, count] : value.items()) {
    const auto known = std::find_if(kRetentionRules.begin(), kRetentionRules.end(),
                                    [&key](const auto& entry) { return entry.first == key; });
    if (known == kRetentionRules.end() || !count.is_number_unsigned()) return false;
    const auto number = count.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
    policy.*(known->second) = static_cast<std::uint32_t>(number);
  }
  config.retention = policy;
  return true;
}

// A positive whole number that fits 32 bits.
std::optional<std::uint32_t> positive_count(const Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  if (number == 0 || number > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

bool decode_server_backup_minutes(const Json& value, Config& config) {
  config.server_backup_minutes = positive_count(value);
  return config.server_backup_minutes.has_value();
}

bool decode_legacy_idle_seconds(const Json& value, Config& config) {
  config.legacy_idle_seconds = positive_count(value);
  return config.legacy_idle_seconds.has_value();
}

bool decode_rcon(const Json& value, Config& config) {
  if (!value.is_array()) return false;
  std::vector<ServerRcon> servers;
  for (const Json& item : value) {
    if (!item.is_object()) return false;
    ServerRcon server;
    const auto folder = item.find("server_folder");
    const auto password = item.find("password");
    if (folder == item.end() || !folder->is_string() || password == item.end() || !password->is_string()) {
      return false;
    }
    server.server_folder = path_from_utf8(folder->get_ref<const std::string&>());
    server.password = password->get<std::string>();
    if (const auto host = item.find("host"); host != item.end()) {
      if (!host->is_string()) return false;
      server.host = host->get<std::string>();
    }
    if (const auto port = item.find("port"); port != item.end()) {
      if (!port->is_number_unsigned() || port->get<std::uint64_t>() == 0 || port->get<std::uint64_t>() > 65535) {
        return false;
      }
      server.port = static_cast<std::uint16_t>(port->get<std::uint64_t>());
    }
    servers.push_back(std::move(server));
  }
  config.rcon = std::move(servers);
  return true;
}

// An unknown key fails the whole object, as for retention: a misspelt
// delete_after_days skipped would delete off-site copies sooner than meant.
bool decode_offsite(const Json& value, Config& config) {
  if (!value.is_object()) return false;
  OffsiteConfig offsite;
  for (const auto& [key, item] : value.items()) {
    if (key == "target") {
      if (!item.is_string() || item.get_ref<const std::string&>().empty()) return false;
      offsite.target = item.get<std::string>();
    } else if (key == "delete_after_days") {
      offsite.delete_after_days = positive_count(item);
      if (!offsite.delete_after_days) return false;
    } else if (key == "rclone") {
      if (!item.is_string() || item.get_ref<const std::string&>().empty()) return false;
      offsite.rclone = path_from_utf8(item.get_ref<const std::string&>());
    } else {
      return false;
    }
  }
  config.offsite = std::move(offsite);
  return true;
}

using FieldDecoder = bool (*)(const Json&, Config&);

struct Field {
  std::string_view name;
  FieldDecoder decode;
  std::string_view expected;  // what the value must be, for messages
};

// In field order, which is also the order of the array form.
constexpr std::array<Field, 4> kFields{{
    {"game_dirs", decode_game_dirs, "a list of folder paths"},
    {"backup_dir", decode_backup_dir, "a folder path or null"},
    {"backup_mode", decode_backup_mode, "\"separate\", \"overwrite\" or null"},
    {"sound_enabled", decode_sound_enabled, "true or false"},
}};

// Keys that only the object form knows, written only when set.
constexpr std::array<Field, 5> kOptionalFields{{
    {"server_backup_minutes", decode_server_backup_minutes, "a whole number of minutes, 1 or more"},
    {"legacy_idle_seconds", decode_legacy_idle_seconds, "a whole number of seconds, 1 or more"},
    {"rcon", decode_rcon, "a list of {\"server_folder\", \"password\"} objects with an optional \"host\" and \"port\""},
    {"retention", decode_retention,
     "an object of keep_last, keep_hourly, keep_daily, keep_weekly and keep_monthly, each a whole number"},
    {"offsite", decode_offsite,
     "an object of target (a folder or REMOTE:PATH), delete_after_days (a whole number of days, 1 or more) and "
     "rclone (the rclone program's path)"},
}};

// A value that does not fit its field: which top-level member (in text
// order) and what is wrong with it.
struct Misfit {
  std::size_t member = 0;
  std::string text;
};

std::string must_be(const Field& field) {
  return fmt::format("{} must be {}", field.name, field.expected);
}

// The four original keys keep their rule: a value that does not fit makes
// the whole file unusable. A key beyond them whose value does not fit is
// ignored alone (it keeps its default: no retention, the usual intervals),
// and said so in `ignored`.
std::expected<Config, Misfit> decode_object(const Json& document, std::vector<Misfit>& ignored) {
  Config config;
  std::size_t member = 0;
  for (const auto& [key, value] : document.items()) {
    for (const Field& field : kFields) {
      if (key == field.name && !field.decode(value, config)) return std::unexpected(Misfit{member, must_be(field)});
    }
    for (const Field& field : kOptionalFields) {
      if (key != field.name) continue;
      Config attempt = config;
      if (field.decode(value, attempt)) {
        config = std::move(attempt);
      } else {
        ignored.push_back(Misfit{member, must_be(field) + "; it is ignored"});
      }
    }
    ++member;
  }
  return config;
}

std::expected<Config, Misfit> decode_array(const Json& document) {
  if (document.size() > kFields.size()) {
    return std::unexpected(Misfit{kFields.size(), "the settings list holds more than four values"});
  }
  Config config;
  for (std::size_t i = 0; i < document.size(); ++i) {
    if (!kFields[i].decode(document[i], config)) return std::unexpected(Misfit{i, must_be(kFields[i])});
  }
  return config;
}

// "line {}, column {}: {}" at byte `offset` of the text.
std::string at_offset(std::string_view bytes, std::size_t offset, std::string_view text) {
  const TextPosition position = text_position(bytes, offset);
  return fmt::format("line {}, column {}: {}", position.line, position.column, text);
}

// The name under which a file that could not be read is kept:
// config.json.unreadable-<date>, with .2, .3, ... after it when taken.
Result<fs::path> unused_keep_name(const fs::path& file) {
  const LocalTime now = local_time_now();
  fs::path base = file;
  base += fmt::format(".unreadable-{:04}-{:02}-{:02}", now.year, now.month, now.day);
  constexpr int kMaxTries = 1000;
  for (int n = 1; n <= kMaxTries; ++n) {
    fs::path candidate = base;
    if (n > 1) candidate += fmt::format(".{}", n);
    std::error_code error;
    const auto status = fs::symlink_status(candidate, error);
    if (status.type() == fs::file_type::not_found) return candidate;
  }
  return fail("no free name to keep {} under", path_to_lossy_utf8(file));
}

std::optional<std::string> json_path(const fs::path& path) {
  return path_to_utf8(path);
}

std::string temporary_name() {
  std::random_device random;
  const std::uint64_t value = (std::uint64_t{random()} << 32) ^ random();
  return fmt::format(".config.json.{:016x}.tmp", value);
}

}  // namespace

std::string_view backup_mode_name(BackupMode mode) {
  return mode == BackupMode::Separate ? "separate" : "overwrite";
}

std::optional<BackupMode> parse_backup_mode(std::string_view name) {
  if (name == "separate") return BackupMode::Separate;
  if (name == "overwrite") return BackupMode::Overwrite;
  return std::nullopt;
}

FolderInUse settings_folder_in_use() {
  if (auto data = app_data_folder()) return {*data / "Quillmoor", false};
  return {temporary_folder() / "Quillmoor", true};
}

fs::path settings_folder() {
  return settings_folder_in_use().path;
}

fs::path settings_file_path() {
  return settings_folder() / "config.json";
}

Result<Config> decode_settings(std::string_view bytes, std::vector<std::string>* warnings) {
  // Syntax first, in our words and with the place ("the file is not valid
  // JSON at line 2, column 21: invalid UTF-8"), never the parser's own text.
  CK_TRY(check_json_syntax("the file", bytes));

  // The parser reports every key with its nesting depth; a repeated key of
  // the top-level object (depth 1) makes the whole document invalid.
  std::set<std::string> top_level_keys;
  std::optional<std::string> duplicate;
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !duplicate &&
        !top_level_keys.insert(parsed.get_ref<const std::string&>()).second) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  const Json document = Json::parse(bytes, watch_keys, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("the file is not valid JSON");

  const std::vector<TopLevelMember> members = top_level_members(bytes);
  const auto member_offset = [&members, bytes](std::size_t index) {
    return index < members.size() ? members[index].offset : bytes.size();
  };
  if (duplicate) {
    std::size_t seen = 0;
    for (const TopLevelMember& member : members) {
      if (member.key == *duplicate && ++seen == 2) {
        return fail(
            at_offset(bytes, member.offset, fmt::format("the key \"{}\" appears twice", printable_text(*duplicate))));
      }
    }
    return fail("the key \"{}\" appears twice", printable_text(*duplicate));
  }
  std::expected<Config, Misfit> decoded = std::unexpected(Misfit{});
  std::vector<Misfit> ignored;
  if (document.is_object()) {
    decoded = decode_object(document, ignored);
  } else if (document.is_array()) {
    decoded = decode_array(document);
  } else {
    return fail(at_offset(bytes, bytes.find_first_not_of(" \t\r\n"), "the settings must be a JSON object"));
  }
  if (!decoded) return fail(at_offset(bytes, member_offset(decoded.error().member), decoded.error().text));
  if (warnings != nullptr) {
    for (const Misfit& misfit : ignored)
      warnings->push_back(at_offset(bytes, member_offset(misfit.member), misfit.text));
  }
  return std::move(*decoded);
}

std::optional<Config> parse_settings(std::string_view bytes) {
  auto decoded = decode_settings(bytes);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

Result<std::string> settings_text(const Config& config) {
  Json document = Json::object();
  Json dirs = Json::array();
  for (const fs::path& dir : config.game_dirs) {
    auto text = json_path(dir);
    if (!text) return fail(std::string(kInvalidPathText));
    dirs.push_back(std::move(*text));
  }
  document["game_dirs"] = std::move(dirs);
  if (config.backup_dir) {
    auto text = json_path(*config.backup_dir);
    if (!text) return fail(std::string(kInvalidPathText));
    document["backup_dir"] = std::move(*text);
  } else {
    document["backup_dir"] = nullptr;
  }
  if (config.backup_mode) {
    document["backup_mode"] = std::string(backup_mode_name(*config.backup_mode));
  } else {
    document["backup_mode"] = nullptr;
  }
  document["sound_enabled"] = config.sound_enabled;
  if (config.server_backup_minutes) document["server_backup_minutes"] = *config.server_backup_minutes;
  if (config.legacy_idle_seconds) document["legacy_idle_seconds"] = *config.legacy_idle_seconds;
  if (!config.rcon.empty()) {
    Json servers = Json::array();
    for (const ServerRcon& server : config.rcon) {
      auto folder = json_path(server.server_folder);
      if (!folder || !is_valid_utf8(server.host) || !is_valid_utf8(server.password)) {
        return fail(std::string(kInvalidPathText));
      }
      Json item = Json::object();
      item["server_folder"] = std::move(*folder);
      if (!server.host.empty()) item["host"] = server.host;
      if (server.port) item["port"] = *server.port;
      item["password"] = server.password;
      servers.push_back(std::move(item));
    }
    document["rcon"] = std::move(servers);
  }
  if (!config.retention.unset()) {
    Json retention = Json::object();
    for (const auto& [name, member] : kRetentionRules) {
      if (const auto& count = config.retention.*member) retention[std::string(name)] = *count;
    }
    document["retention"] = std::move(retention);
  }
  if (!config.offsite.unset()) {
    Json offsite = Json::object();
    if (config.offsite.target) {
      if (!is_valid_utf8(*config.offsite.target)) return fail(std::string(kInvalidPathText));
      offsite["target"] = *config.offsite.target;
    }
    if (config.offsite.delete_after_days) offsite["delete_after_days"] = *config.offsite.delete_after_days;
    if (config.offsite.rclone) {
      auto text = json_path(*config.offsite.rclone);
      if (!text) return fail(std::string(kInvalidPathText));
      offsite["rclone"] = std::move(*text);
    }
    document["offsite"] = std::move(offsite);
  }
  // Every string is valid UTF-8 here, so the strict handler never throws.
  return document.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
}

SettingsRead read_settings() {
  const fs::path path = settings_file_path();
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return {};
  auto bytes = read_whole_file(path);
  if (!bytes) return {Config{}, fmt::format("cannot be read: {}", bytes.error().message), {}};
  SettingsRead read;
  auto decoded = decode_settings(*bytes, &read.warnings);
  if (!decoded) return {Config{}, std::move(decoded).error().message, {}};
  read.config = std::move(*decoded);
  return read;
}

std::string settings_warning_text(std::string_view warning) {
  return fmt::format("the settings file {} has a value that cannot be used, at {}",
                     path_to_lossy_utf8(settings_file_path()), warning);
}

Config load_settings() {
  return read_settings().config;
}

namespace {

// Writes the settings file's text; a file there that cannot be used is kept
// under a name of its own first.
Status write_settings_text(const std::string& text, LogSink* log) {
  const fs::path path = settings_file_path();
  const fs::path folder = path.parent_path();
  if (auto made = create_folders(folder); !made) {
    return fail("could not create the settings folder {}: {}", path_to_lossy_utf8(folder), made.error().message);
  }
  // A file that could not be read holds what the user wrote by hand (a
  // typo away from valid); it is kept under a name of its own, never
  // overwritten.
  if (read_settings().problem) {
    const fs::path kept = CK_TRY(unused_keep_name(path));
    if (auto moved = rename_durably(path, kept); !moved) {
      return fail("could not keep the unreadable settings file {}: {}", path_to_lossy_utf8(path),
                  moved.error().message);
    }
    if (log != nullptr) {
      log->log(fmt::format("Kept the settings file that could not be read as {}", path_to_lossy_utf8(kept)));
    }
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (auto saved = publish_file(folder / temporary_name(), path, std::span<const std::uint8_t>(data, text.size()));
      !saved) {
    return fail("could not save the settings file {}: {}", path_to_lossy_utf8(path), saved.error().message);
  }
  return ok();
}

// The file's own document, when it is a JSON object (for its keys that the
// written settings do not cover).
std::optional<Json> file_document() {
  auto bytes = read_whole_file(settings_file_path());
  if (!bytes || !check_json_syntax("the file", *bytes)) return std::nullopt;
  Json document = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  return document;
}

}  // namespace

Status save_settings(const Config& config, LogSink* log) {
  const std::string text = CK_TRY(settings_text(config));
  return write_settings_text(text, log);
}

Result<Config> update_settings(const std::function<Status(Config&)>& change, LogSink* log) {
  const SettingsRead read = read_settings();
  Config config = read.config;
  CK_TRY(change(config));
  std::string text = CK_TRY(settings_text(config));
  // What the file holds beyond what the settings wrote before the change
  // (keys of other versions, values that were ignored) stays as the file
  // has it; a key the change removed goes.
  if (!read.problem) {
    if (const auto original = file_document()) {
      const Json before = Json::parse(CK_TRY(settings_text(read.config)));
      Json merged = Json::parse(text);
      bool added = false;
      for (const auto& [key, value] : original->items()) {
        if (merged.contains(key) || before.contains(key)) continue;
        merged[key] = value;
        added = true;
      }
      if (added) text = merged.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
    }
  }
  CK_TRY(write_settings_text(text, log));
  return config;
}

std::optional<fs::path> default_backup_folder() {
  auto documents = documents_folder();
  if (!documents) return std::nullopt;
  return *documents / path_from_utf8(kBackupFolderName);
}

FolderInUse backup_folder_choice(const Config& config) {
  if (config.backup_dir) return {*config.backup_dir, false};
  if (auto folder = default_backup_folder()) return {*folder, false};
  return {temporary_folder() / path_from_utf8(kBackupFolderName), true};
}

fs::path backup_folder_in_use(const Config& config) {
  return backup_folder_choice(config).path;
}

}  // namespace ck

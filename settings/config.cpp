#include "settings/config.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <span>

#include "base/utf8.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"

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

using FieldDecoder = bool (*)(const Json&, Config&);

struct Field {
  std::string_view name;
  FieldDecoder decode;
};

// In field order, which is also the order of the array form.
constexpr std::array<Field, 4> kFields{{
    {"game_dirs", decode_game_dirs},
    {"backup_dir", decode_backup_dir},
    {"backup_mode", decode_backup_mode},
    {"sound_enabled", decode_sound_enabled},
}};

// Keys that only the object form knows, written only when set.
constexpr std::array<Field, 3> kOptionalFields{{
    {"server_backup_minutes", decode_server_backup_minutes},
    {"legacy_idle_seconds", decode_legacy_idle_seconds},
    {"rcon", decode_rcon},
}};

std::optional<Config> decode_object(const Json& document) {
  Config config;
  for (const auto& [key, value] : document.items()) {
    for (const Field& field : kFields) {
      if (key == field.name && !field.decode(value, config)) return std::nullopt;
    }
    for (const Field& field : kOptionalFields) {
      if (key == field.name && !field.decode(value, config)) return std::nullopt;
    }
  }
  return config;
}

std::optional<Config> decode_array(const Json& document) {
  if (document.size() > kFields.size()) return std::nullopt;
  Config config;
  for (std::size_t i = 0; i < document.size(); ++i) {
    if (!kFields[i].decode(document[i], config)) return std::nullopt;
  }
  return config;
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

fs::path settings_folder() { return settings_folder_in_use().path; }

fs::path settings_file_path() {
  return settings_folder() / "config.json";
}

std::optional<Config> parse_settings(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;

  // The parser reports every key with its nesting depth; a repeated key of
  // the top-level object (depth 1) makes the whole document invalid.
  std::set<std::string> top_level_keys;
  bool duplicate = false;
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 &&
        !top_level_keys.insert(parsed.get_ref<const std::string&>()).second) {
      duplicate = true;
    }
    return true;
  };
  const Json document = Json::parse(bytes, watch_keys, /*allow_exceptions=*/false);
  if (document.is_discarded() || duplicate) return std::nullopt;
  if (document.is_object()) return decode_object(document);
  if (document.is_array()) return decode_array(document);
  return std::nullopt;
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
  // Every string is valid UTF-8 here, so the strict handler never throws.
  return document.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
}

Config load_settings() {
  const auto bytes = read_whole_file(settings_file_path());
  if (!bytes) return Config{};
  return parse_settings(*bytes).value_or(Config{});
}

Status save_settings(const Config& config) {
  const fs::path path = settings_file_path();
  const fs::path folder = path.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());

  const std::string text = CK_TRY(settings_text(config));
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  return publish_file(folder / temporary_name(), path, std::span<const std::uint8_t>(data, text.size()));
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

fs::path backup_folder_in_use(const Config& config) { return backup_folder_choice(config).path; }

}  // namespace ck

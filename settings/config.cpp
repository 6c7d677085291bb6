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

using FieldDecoder = bool (*)(const Json&, Config&);

struct Field {
  std::string_view name;
  FieldDecoder decode;
  std::string_view expected;  // what the value must be, for the message
};

// In field order, which is also the order of the array form.
constexpr std::array<Field, 4> kFields{{
    {"game_dirs", decode_game_dirs, "a list of paths"},
    {"backup_dir", decode_backup_dir, "a path or null"},
    {"backup_mode", decode_backup_mode, "\"separate\", \"overwrite\" or null"},
    {"sound_enabled", decode_sound_enabled, "true or false"},
}};

std::unexpected<Error> invalid_field(std::string_view document, const Field& field) {
  return fail("{}: invalid value for `{}`: expected {}", document, field.name, field.expected);
}

Result<Config> decode_object(std::string_view name, const Json& document) {
  Config config;
  for (const auto& [key, value] : document.items()) {
    for (const Field& field : kFields) {
      if (key == field.name && !field.decode(value, config)) return invalid_field(name, field);
    }
  }
  return config;
}

Result<Config> decode_array(std::string_view name, const Json& document) {
  if (document.size() > kFields.size()) {
    return fail("{}: a list of settings holds at most {} values", name, kFields.size());
  }
  Config config;
  for (std::size_t i = 0; i < document.size(); ++i) {
    if (!kFields[i].decode(document[i], config)) return invalid_field(name, kFields[i]);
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

Result<Config> read_settings_document(std::string_view bytes, std::string_view document) {
  CK_TRY(check_json_syntax(document, bytes));

  // The parser reports every key with its nesting depth; a repeated key of
  // the top-level object (depth 1) makes the whole document invalid.
  std::set<std::string> top_level_keys;
  std::optional<std::string> duplicate;
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !duplicate &&
        !top_level_keys.insert(parsed.get_ref<const std::string&>()).second) {
      duplicate = parsed.get_ref<const std::string&>();
    }
    return true;
  };
  const Json parsed = Json::parse(bytes, watch_keys, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return fail("{} is not valid JSON", document);
  if (duplicate) return fail("{}: duplicate field `{}`", document, printable_text(*duplicate));
  if (parsed.is_object()) return decode_object(document, parsed);
  if (parsed.is_array()) return decode_array(document, parsed);
  return fail("{} must hold a JSON object", document);
}

std::optional<Config> parse_settings(std::string_view bytes) {
  auto config = read_settings_document(bytes);
  if (!config) return std::nullopt;
  return std::move(*config);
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
  // Every string is valid UTF-8 here, so the strict handler never throws.
  return document.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
}

Result<Config> read_settings_file() {
  const fs::path path = settings_file_path();
  const std::string document = fmt::format("settings file {}", printable_text(path_to_lossy_utf8(path)));
  std::error_code error;
  if (!fs::exists(path, error) && !error) return Config{};
  const auto bytes = read_whole_file(path);
  if (!bytes) return fail("{}: {}", document, bytes.error().message);
  return read_settings_document(*bytes, document);
}

Config load_settings() { return read_settings_file().value_or(Config{}); }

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

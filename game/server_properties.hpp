// A dedicated server's `server.properties`, read as the server reads it, and
// the worlds of a server folder.
//
// The file is a Java properties file: ISO-8859-1 bytes, `\uXXXX` escapes,
// comment lines starting with `#` or `!`, keys separated from their values by
// `=`, `:` or white space, natural lines joined by a trailing backslash, a
// key given twice keeps its last value. parse_java_properties follows Java's
// Properties.load exactly, so a value means here what it means to the server
// (a value keeps its trailing spaces, as it does there). Keys and values come
// back as UTF-8.
//
// A server folder is a folder that holds a `server.properties` file. Its
// worlds sit at the top of the folder: `level-name` (default `world`) and,
// where they exist, `<level-name>_nether` and `<level-name>_the_end` (the
// server's own layout for the other dimensions).
//
// Pure functions and plain reads of the file system; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

inline constexpr std::string_view kServerPropertiesName = "server.properties";
inline constexpr std::string_view kDefaultLevelName = "world";
inline constexpr std::uint16_t kDefaultRconPort = 25575;

// Every key with its last value. Fails with "malformed \uxxxx encoding" where
// a `\u` is not followed by four hexadecimal digits (Java refuses the whole
// file then, and so does the server).
[[nodiscard]] Result<std::map<std::string, std::string>> parse_java_properties(std::string_view bytes);

// What Cairnkeep needs of a server's settings.
struct ServerProperties {
  std::string level_name{kDefaultLevelName};
  bool rcon_enabled = false;
  std::uint16_t rcon_port = kDefaultRconPort;
  std::string rcon_password;
  std::string server_ip;  // empty: every address of the machine

  friend bool operator==(const ServerProperties&, const ServerProperties&) = default;
};

// The fields from parsed properties. `enable-rcon` is on only for "true"
// (any case, as Java's Boolean.parseBoolean); a missing, empty or non-numeric
// `rcon.port` or `level-name` keeps its default, as on the server.
[[nodiscard]] ServerProperties server_properties_from(const std::map<std::string, std::string>& properties);

// True when `folder / "server.properties"` is a regular file (links followed).
[[nodiscard]] bool is_server_folder(const std::filesystem::path& folder);

// Reads and parses `<server folder>/server.properties`. Errors name the file:
// "cannot read {}: {}" or "{}: malformed \uxxxx encoding".
[[nodiscard]] Result<ServerProperties> read_server_properties(const std::filesystem::path& server_folder);

// The world folders of a server folder that exist as directories (links
// followed), in the order level-name, nether, end. A level-name that is not
// one plain folder name (empty after the default, `.`, `..`, or holding a
// separator) names no world here: the backup store keeps worlds one level
// below their game folder.
[[nodiscard]] std::vector<std::filesystem::path> server_world_folders(const std::filesystem::path& server_folder,
                                                                      const ServerProperties& properties);

}  // namespace ck

// The folder conventions of each system, built on the environment
// primitives of the system's own known_folders file.
#include "platform/known_folders.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A relative value counts as unset, so the caller moves on to its default under HOME.
std::optional<fs::path> absolute_environment_path(std::string_view name) {
  auto value = environment_path(name);
  if (value && value->is_absolute()) return value;
  return std::nullopt;
}

std::optional<fs::path> under_home(const fs::path& relative) {
  auto home = environment_path("HOME");
  if (!home) return std::nullopt;
  return *home / relative;
}

std::optional<fs::path> mac_application_support() {
  return under_home(fs::path("Library") / "Application Support");
}

// One double-quoted, backslash-escaped shell word; nothing when unterminated.
std::optional<std::string> unquote(std::string_view text) {
  // The quote must be the first character, so a bare word or a space before the quote gives
  // nothing.
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // The first unescaped quote ends the word; whatever follows it on the line is ignored.
    if (c == '"') return value;
    if (c == '\\' && i + 1 < text.size()) {
      // The escaped character is taken literally, so "a\"b" yields a"b and the inner quote does
      // not end the word.
      value.push_back(text[++i]);
    } else {
      value.push_back(c);
    }
  }
  return std::nullopt;
}

// Every failure gives nothing, whether the folder, the file or a usable entry is lacking, and
// documents_folder then falls back to its default.
std::optional<fs::path> read_user_dirs_documents(const fs::path& home) {
  auto config = xdg_config_home();
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_user_dirs_documents(text, home);
}

}  // namespace

std::optional<fs::path> home_folder(OsFamily family) {
  return environment_path(family == OsFamily::Windows ? "USERPROFILE" : "HOME");
}

std::optional<fs::path> xdg_config_home() {
  if (auto folder = absolute_environment_path("XDG_CONFIG_HOME")) return folder;
  return under_home(".config");
}

std::optional<fs::path> xdg_data_home() {
  if (auto folder = absolute_environment_path("XDG_DATA_HOME")) return folder;
  return under_home(fs::path(".local") / "share");
}

std::optional<fs::path> app_data_folder(OsFamily family) {
  // APPDATA is looked up before the family is considered, so it wins on Linux and macOS too when
  // it is set.
  if (auto folder = environment_path("APPDATA")) return folder;
  switch (family) {
    case OsFamily::Linux:
      return xdg_config_home();
    case OsFamily::MacOS:
      return mac_application_support();
    case OsFamily::Windows:
      break;
  }
  return std::nullopt;
}

std::optional<fs::path> local_data_folder(OsFamily family) {
  if (auto folder = environment_path("LOCALAPPDATA")) return folder;
  switch (family) {
    case OsFamily::Linux:
      return xdg_data_home();
    case OsFamily::MacOS:
      return mac_application_support();
    case OsFamily::Windows:
      break;
  }
  return std::nullopt;
}

std::optional<fs::path> documents_folder(OsFamily family) {
  if (auto profile = environment_path("USERPROFILE")) return *profile / "Documents";
  if (family == OsFamily::Windows) return std::nullopt;
  auto home = environment_path("HOME");
  if (!home) return std::nullopt;
  if (family == OsFamily::Linux) {
    // HOME is needed even when the entry is an absolute path, because it is checked before the
    // file is read.
    if (auto documents = read_user_dirs_documents(*home)) return documents;
  }
  return *home / "Documents";
}

// Walks the text line by line, shrinking it from the front. A line that cannot be used is skipped
// and leaves an earlier find in place.
std::optional<fs::path> parse_user_dirs_documents(std::string_view text, const fs::path& home) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  constexpr std::string_view kHome = "$HOME";
  std::optional<fs::path> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline. The npos case needs its own branch: npos + 1 wraps to 0,
    // and the loop would start over on the same text forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(kKey)) continue;
    const auto value = unquote(line.substr(kKey.size()));
    if (!value) continue;
    std::string_view rest = *value;
    // The prefix alone is not enough: "$HOMEX/Docs" also starts with $HOME, but the X after it
    // matches neither branch below, so the entry is ignored.
    if (rest.starts_with(kHome)) {
      rest.remove_prefix(kHome.size());
      if (rest.empty()) {
        found = home;
      } else if (rest.front() == '/') {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        // The slashes are gone by now because joining an absolute right side would discard home.
        // With home /h, "$HOME/Docs" becomes /h/Docs, and "$HOME/" becomes /h.
        found = rest.empty() ? home : home / path_from_utf8(rest);
      }
    } else if (rest.starts_with('/')) {
      found = path_from_utf8(rest);
    }
  }
  return found;
}

}  // namespace ck

#include "game/discovery.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "game/game_folder_worlds.hpp"
#include "platform/canonical_path.hpp"
#include "platform/directory_reader.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "settings/json_syntax.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace ck {
namespace {

// Appends base/relative when the base folder is known; `relative` is written
// with '/' and joined name by name, so the result has native separators.
void add(std::vector<fs::path>& list, const std::optional<fs::path>& base, std::string_view relative) {
  if (!base) return;
  fs::path path = *base;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    path /= path_from_utf8(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
  }
  list.push_back(std::move(path));
}

LauncherLocations windows_locations() {
  const auto appdata = environment_path("APPDATA");
  const auto local = environment_path("LOCALAPPDATA");
  const auto profile = environment_path("USERPROFILE");
  LauncherLocations at;
  add(at.direct_candidates, appdata, ".minecraft");
  add(at.direct_candidates, local, "Packages/Microsoft.4297127D64EC6_8wekyb3d8bbwe/LocalState/games/com.mojang");
  add(at.profile_folders, appdata, ".minecraft");

  auto& roots = at.launcher_roots;
  add(roots, appdata, ".minecraft/installations");
  add(roots, appdata, "PrismLauncher");
  add(roots, appdata, "MultiMC");
  add(roots, appdata, "ATLauncher");
  add(roots, appdata, "ModrinthApp");
  add(roots, appdata, ".atlauncher");
  add(roots, appdata, ".technic");
  add(roots, local, "Programs/Modrinth App/data");
  add(roots, local, "CurseForge/Minecraft/Instances");
  add(roots, local, "Programs/PrismLauncher");
  add(roots, local, "Programs/ATLauncher/instances");
  add(roots, profile, "curseforge/minecraft/Instances");
  add(roots, appdata, "PolyMC");
  add(roots, appdata, "com.modrinth.theseus");
  add(roots, appdata, "gdlauncher_carbon");
  add(roots, appdata, "gdlauncher_next");
  return at;
}

LauncherLocations linux_locations() {
  const auto home = environment_path("HOME");
  const auto data = xdg_data_home();
  const auto config = xdg_config_home();
  LauncherLocations at;
  add(at.direct_candidates, home, ".minecraft");
  add(at.direct_candidates, home, ".var/app/com.mojang.Minecraft/.minecraft");
  add(at.direct_candidates, data, "minecraft");
  add(at.profile_folders, home, ".minecraft");
  add(at.profile_folders, home, ".var/app/com.mojang.Minecraft/.minecraft");

  auto& roots = at.launcher_roots;
  add(roots, home, ".minecraft/installations");
  add(roots, data, "PrismLauncher");
  add(roots, home, ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher");
  add(roots, data, "PolyMC");
  add(roots, home, ".var/app/org.polymc.PolyMC/data/PolyMC");
  add(roots, data, "multimc");
  add(roots, data, "ATLauncher");
  add(roots, home, ".atlauncher");
  add(roots, home, ".var/app/com.atlauncher.ATLauncher/data");
  add(roots, data, "ModrinthApp");
  add(roots, config, "com.modrinth.theseus");
  add(roots, data, "gdlauncher_carbon");
  add(roots, home, ".config/gdlauncher_next");
  add(roots, home, ".technic");
  return at;
}

LauncherLocations macos_locations() {
  const auto home = environment_path("HOME");
  std::vector<fs::path> support_folder;
  add(support_folder, home, "Library/Application Support");
  const std::optional<fs::path> support =
      support_folder.empty() ? std::nullopt : std::optional<fs::path>(support_folder.front());
  LauncherLocations at;
  add(at.direct_candidates, support, "minecraft");
  add(at.profile_folders, support, "minecraft");
  for (const char* name : {"minecraft/installations", "PrismLauncher", "PolyMC", "ATLauncher", "ModrinthApp",
                           "com.modrinth.theseus", "gdlauncher_carbon", "gdlauncher_next", "technic"}) {
    add(at.launcher_roots, support, name);
  }
  add(at.launcher_roots, home, "Documents/curseforge/minecraft/Instances");
  return at;
}

// Folders in which launchers keep their shared downloads (game assets,
// libraries, game versions, caches, logs, metadata). They hold thousands of
// files and never a game folder, and some launchers list them before their
// instances: walked, they would use up the root's entry budget first.
bool is_launcher_bulk_folder(const fs::path& name) {
  static const std::array<fs::path, 6> kBulkFolders = {"assets", "libraries", "versions", "cache", "logs", "meta"};
  return std::find(kBulkFolders.begin(), kBulkFolders.end(), name) != kBulkFolders.end();
}

// Depth-first walk below one launcher root, in listing order, appending every
// game folder met. Each level of the stack is one open folder and the depth
// of the entries it lists. The launcher's bulk folders right below the root
// count as visited entries but are not entered (unless one is itself a game
// folder, which an instance folder of that name would be).
void walk_launcher_root(const fs::path& root, std::size_t max_entries, std::vector<fs::path>& found) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return;

  std::size_t visited = 1;  // the root itself
  if (is_game_folder(root)) found.push_back(root);

  struct Level {
    fs::path folder;
    DirectoryReader reader;
    int depth;
  };
  std::vector<Level> stack;
  auto descend = [&stack](const fs::path& folder, int depth) {
    auto reader = DirectoryReader::open(folder);
    if (reader) stack.push_back(Level{folder, std::move(*reader), depth});
  };
  descend(root, 1);

  while (!stack.empty()) {
    auto next = stack.back().reader.next();
    if (!next || !*next) {
      // End of this folder, or the rest of it cannot be read.
      stack.pop_back();
      continue;
    }
    if (visited >= max_entries) return;
    ++visited;
    if ((*next)->kind != EntryKind::Directory) continue;

    const int depth = stack.back().depth;
    fs::path path = stack.back().folder / (*next)->name;
    const bool game_folder = is_game_folder(path);
    if (game_folder) found.push_back(path);
    if (depth == 1 && !game_folder && is_launcher_bulk_folder((*next)->name)) continue;
    if (depth < kLauncherWalkMaxDepth) descend(path, depth + 1);
  }
}

}  // namespace

bool is_game_folder(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(saves_folder_of(folder), error);
}

LauncherLocations launcher_locations(OsFamily family) {
  switch (family) {
    case OsFamily::Windows:
      return windows_locations();
    case OsFamily::Linux:
      return linux_locations();
    case OsFamily::MacOS:
      return macos_locations();
  }
  return {};
}

Result<std::vector<fs::path>> parse_launcher_profiles(std::string_view bytes, std::string_view document) {
  CK_TRY(check_json_syntax(document, bytes));
  const Json parsed = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return fail("{} must hold a JSON object", document);
  std::vector<fs::path> dirs;
  const auto profiles = parsed.find("profiles");
  if (profiles == parsed.end()) return dirs;
  if (!profiles->is_object()) return fail("{}: `profiles` must be an object", document);
  // Profiles of other shapes belong to other launcher versions: they name no
  // game folder, and are no reason to distrust the rest.
  for (const auto& [id, profile] : profiles->items()) {
    if (!profile.is_object()) continue;
    const auto game_dir = profile.find("gameDir");
    if (game_dir == profile.end() || !game_dir->is_string()) continue;
    fs::path path = path_from_utf8(game_dir->get_ref<const std::string&>());
    // A relative gameDir depends on the launcher's working folder, which
    // cannot be known from here.
    if (path.is_absolute()) dirs.push_back(std::move(path));
  }
  return dirs;
}

Result<std::vector<fs::path>> read_launcher_profiles(const fs::path& file) {
  constexpr std::uint64_t kMaxProfileBytes = 64u << 20;
  const std::string document = fmt::format("launcher profiles {}", printable_text(path_to_lossy_utf8(file)));
  std::error_code error;
  if (!fs::exists(file, error) && !error) return std::vector<fs::path>{};
  const auto text = read_whole_file(file, kMaxProfileBytes);
  if (!text) return fail("{}: {}", document, text.error().message);
  return parse_launcher_profiles(*text, document);
}

std::vector<fs::path> launcher_profile_files(const fs::path& folder) {
  return {folder / "launcher_profiles.json", folder / "launcher_profiles_microsoft_store.json"};
}

std::vector<fs::path> launcher_profile_game_dirs(const fs::path& folder) {
  std::vector<fs::path> dirs;
  for (const fs::path& file : launcher_profile_files(folder)) {
    auto found = read_launcher_profiles(file);
    if (found) dirs.insert(dirs.end(), found->begin(), found->end());
  }
  return dirs;
}

std::vector<fs::path> discover_game_folders(const std::vector<fs::path>& user_game_dirs,
                                            const LauncherLocations& locations) {
  std::vector<fs::path> working;
  for (const fs::path& candidate : locations.direct_candidates) {
    if (is_game_folder(candidate)) working.push_back(candidate);
  }
  for (const fs::path& folder : locations.profile_folders) {
    for (fs::path& dir : launcher_profile_game_dirs(folder)) working.push_back(std::move(dir));
  }
  for (const fs::path& root : locations.launcher_roots) {
    walk_launcher_root(root, locations.walk_entries_a_root, working);
  }
  working.insert(working.end(), user_game_dirs.begin(), user_game_dirs.end());

  // fs::path compares component by component, so a std::set finds equal
  // paths whatever their separators.
  std::vector<fs::path> result;
  std::set<fs::path> seen;
  for (const fs::path& path : working) {
    fs::path chosen = resolved_path(path);
    if (seen.contains(chosen) || !is_game_or_server_folder(chosen)) continue;
    seen.insert(chosen);
    result.push_back(std::move(chosen));
  }
  return result;
}

std::vector<fs::path> discover_game_folders(const std::vector<fs::path>& user_game_dirs) {
  return discover_game_folders(user_game_dirs, launcher_locations(os_family()));
}

}  // namespace ck

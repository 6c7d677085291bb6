// Game-folder discovery: the game folders of every known launcher, followed
// by the user's own, without duplicates.
//
// A game folder is a folder whose `saves` is a directory (a link to one
// counts). The search covers, in order: the direct candidates of the
// system, the game folders that the official launcher's profiles name, the
// game folders below each launcher root (a depth-first walk in the order the
// file system lists entries, down to depth 5, at most 10000 readable
// entries a root counting the root, links below the root not followed, a
// launcher's bulk folders right below the root - assets, libraries,
// versions, cache, logs, meta - counted but not entered), and
// finally the user's list. Each path is replaced by its resolved form
// (resolved_path: the canonical form where the folder exists, the one form
// by which game ids are made too); a path equal (component by component) to an earlier one,
// or that is no game folder, is dropped. Discovery never fails.
//
// Reads the environment and the file system; call from one thread at a time
// while nobody changes the environment.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/known_folders.hpp"

namespace ck {

inline constexpr int kLauncherWalkMaxDepth = 5;
inline constexpr std::size_t kLauncherWalkMaxEntries = 10000;

// Where one system's launchers keep their game folders.
struct LauncherLocations {
  std::vector<std::filesystem::path> direct_candidates;  // each a possible game folder
  std::vector<std::filesystem::path> profile_folders;    // hold the official launcher's profile files
  std::vector<std::filesystem::path> launcher_roots;     // game folders lie somewhere below
  // The walk's budget of entries a root, counting the root: always
  // kLauncherWalkMaxEntries but where a test checks the counting with a small one.
  std::size_t walk_entries_a_root = kLauncherWalkMaxEntries;
};

// The locations of a system family, from the current environment; entries
// built on an unset variable are left out.
[[nodiscard]] LauncherLocations launcher_locations(OsFamily family);

// The gameDir values of the official launcher's profiles in `folder`
// (launcher_profiles.json, then launcher_profiles_microsoft_store.json), in
// file order; absolute paths only. A missing or broken file adds nothing.
[[nodiscard]] std::vector<std::filesystem::path> launcher_profile_game_dirs(const std::filesystem::path& folder);

// The official launcher's profile files in `folder`, in the order read.
[[nodiscard]] std::vector<std::filesystem::path> launcher_profile_files(const std::filesystem::path& folder);

// The absolute gameDir values of one profile file's bytes, in file order
// (profiles without a usable gameDir are skipped). Fails, naming
// `document`, when the bytes are no such JSON document: "{document} is not
// valid JSON at line {}, column {}: {what}", "{document} must hold a JSON
// object", "{document}: `profiles` must be an object".
[[nodiscard]] Result<std::vector<std::filesystem::path>> parse_launcher_profiles(
    std::string_view bytes, std::string_view document = "launcher profiles");

// The same for a file ("launcher profiles {path}"): none when it does not
// exist; its system error when it cannot be read.
[[nodiscard]] Result<std::vector<std::filesystem::path>> read_launcher_profiles(const std::filesystem::path& file);

// True when `folder / "saves"` is a directory.
[[nodiscard]] bool is_game_folder(const std::filesystem::path& folder);

[[nodiscard]] std::vector<std::filesystem::path> discover_game_folders(
    const std::vector<std::filesystem::path>& user_game_dirs, const LauncherLocations& locations);

// Discovery over the locations of the system the build targets.
[[nodiscard]] std::vector<std::filesystem::path> discover_game_folders(
    const std::vector<std::filesystem::path>& user_game_dirs);

}  // namespace ck

#include "game/discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/canonical_path.hpp"
#include "platform/directory_reader.hpp"
#include "platform/path_text.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A fake user: every variable discovery reads points into a temporary
// folder (or is unset), and the folders are made on demand.
class Discovery : public ::testing::Test {
 protected:
  Discovery() {
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      env.unset(name);
    }
  }

  // Creates a game folder (with its saves and one world) below the temp dir.
  fs::path game(const std::string& relative) {
    const fs::path folder = dir / relative;
    fs::create_directories(folder / "saves" / "World");
    return folder;
  }
  fs::path folder(const std::string& relative) {
    const fs::path path = dir / relative;
    fs::create_directories(path);
    return path;
  }
  static std::vector<fs::path> canonical(const std::vector<fs::path>& paths) {
    std::vector<fs::path> result;
    for (const auto& path : paths) {
      auto canonical = canonical_path(path);
      EXPECT_TRUE(canonical) << path;
      result.push_back(canonical ? *canonical : path);
    }
    return result;
  }
  // Symbolic links may need privileges (Windows); without them the calling
  // test is skipped.
  static bool link(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
  }
  // A JSON string holding a path.
  static std::string json_string(const fs::path& path) { return nlohmann::json(*path_to_utf8(path)).dump(); }
  std::vector<fs::path> discover(OsFamily family, const std::vector<fs::path>& user = {},
                                 std::size_t walk_entries_a_root = kLauncherWalkMaxEntries) {
    LauncherLocations locations = launcher_locations(family);
    locations.walk_entries_a_root = walk_entries_a_root;
    return discover_game_folders(user, locations);
  }

  test::TempDir dir;
  test::ScopedEnvironment env;
};

TEST_F(Discovery, LinuxLaunchersInListOrder) {
  env.set("HOME", dir / "home");
  // One game folder for each location, in the order discovery lists them;
  // the Prism instances sit at depth 3 with both folder names in use.
  const std::vector<fs::path> expected = {
      game("home/.minecraft"),
      game("home/.var/app/com.mojang.Minecraft/.minecraft"),
      game("home/.local/share/minecraft"),
      game("home/.minecraft/installations/fabric"),
      game("home/.local/share/PrismLauncher/instances/Vanilla/.minecraft"),
      game("home/.var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances/Flat/minecraft"),
      game("home/.local/share/PolyMC/instances/Poly/.minecraft"),
      game("home/.var/app/org.polymc.PolyMC/data/PolyMC/instances/PolyFlat/.minecraft"),
      game("home/.local/share/multimc/instances/Multi/.minecraft"),
      game("home/.local/share/ATLauncher/instances/AT"),
      game("home/.atlauncher/instances/OldAT"),
      game("home/.var/app/com.atlauncher.ATLauncher/data/instances/FlatAT"),
      game("home/.local/share/ModrinthApp/profiles/Fabulous"),
      game("home/.config/com.modrinth.theseus/profiles/Theseus"),
      game("home/.local/share/gdlauncher_carbon/data/instances/Carbon"),
      game("home/.config/gdlauncher_next/instances/Next"),
      game("home/.technic/modpacks/tekkit"),
  };
  EXPECT_EQ(discover(OsFamily::Linux), canonical(expected));
}

TEST_F(Discovery, LinuxXdgFoldersMoveTheirLaunchers) {
  env.set("HOME", dir / "home");
  env.set("XDG_DATA_HOME", dir / "data");
  env.set("XDG_CONFIG_HOME", dir / "config");
  game("home/.local/share/PrismLauncher/instances/Ignored/minecraft");
  const std::vector<fs::path> expected = {
      game("data/minecraft"),
      game("data/PrismLauncher/instances/Moved/minecraft"),
      game("config/com.modrinth.theseus/profiles/Theseus"),
      // gdlauncher_next always lives in ~/.config.
      game("home/.config/gdlauncher_next/instances/Next"),
  };
  game("config/gdlauncher_next/instances/Ignored");
  EXPECT_EQ(discover(OsFamily::Linux), canonical(expected));
}

TEST_F(Discovery, WindowsLaunchersInListOrder) {
  env.set("APPDATA", dir / "Roaming");
  env.set("LOCALAPPDATA", dir / "Local");
  env.set("USERPROFILE", dir / "Profile");
  const std::vector<fs::path> expected = {
      game("Roaming/.minecraft"),
      game("Local/Packages/Microsoft.4297127D64EC6_8wekyb3d8bbwe/LocalState/games/com.mojang"),
      game("Roaming/.minecraft/installations/Snapshot"),
      game("Roaming/PrismLauncher/instances/Prism/.minecraft"),
      game("Roaming/MultiMC/instances/Multi/.minecraft"),
      game("Roaming/ATLauncher/instances/AT"),
      game("Roaming/ModrinthApp/profiles/Modrinth"),
      game("Roaming/.atlauncher/instances/OldAT"),
      game("Roaming/.technic/modpacks/tekkit"),
      game("Local/Programs/Modrinth App/data/profiles/Installed"),
      game("Local/CurseForge/Minecraft/Instances/All the Mods"),  // depth 1
      game("Local/Programs/PrismLauncher/instances/Portable/minecraft"),
      game("Local/Programs/ATLauncher/instances/Local AT"),
      game("Profile/curseforge/minecraft/Instances/Pack"),
      game("Roaming/PolyMC/instances/Poly/.minecraft"),
      game("Roaming/com.modrinth.theseus/profiles/Theseus"),
      game("Roaming/gdlauncher_carbon/data/instances/Carbon"),
      game("Roaming/gdlauncher_next/instances/Next"),
  };
  EXPECT_EQ(discover(OsFamily::Windows), canonical(expected));
}

TEST_F(Discovery, WindowsWithoutAppDataSearchesTheRest) {
  // The folders exist, but without APPDATA nothing leads to them.
  game("Roaming/.minecraft");
  game("Roaming/PrismLauncher/instances/Prism/.minecraft");
  env.set("LOCALAPPDATA", dir / "Local");
  const fs::path user = game("elsewhere/server");
  const std::vector<fs::path> expected = {
      game("Local/Packages/Microsoft.4297127D64EC6_8wekyb3d8bbwe/LocalState/games/com.mojang"),
      game("Local/CurseForge/Minecraft/Instances/Pack"),
      user,
  };
  EXPECT_EQ(discover(OsFamily::Windows, {user}), canonical(expected));
}

TEST_F(Discovery, MacLaunchersInListOrder) {
  env.set("HOME", dir / "home");
  const std::string support = "home/Library/Application Support/";
  const std::vector<fs::path> expected = {
      game(support + "minecraft"),
      game(support + "minecraft/installations/Release"),
      game(support + "PrismLauncher/instances/Prism/minecraft"),
      game(support + "PolyMC/instances/Poly/.minecraft"),
      game(support + "ATLauncher/instances/AT"),
      game(support + "ModrinthApp/profiles/Modrinth"),
      game(support + "com.modrinth.theseus/profiles/Theseus"),
      game(support + "gdlauncher_carbon/data/instances/Carbon"),
      game(support + "gdlauncher_next/instances/Next"),
      game(support + "technic/modpacks/tekkit"),
      game("home/Documents/curseforge/minecraft/Instances/Pack"),
  };
  EXPECT_EQ(discover(OsFamily::MacOS), canonical(expected));
}

TEST_F(Discovery, OnlyTheOfficialLauncherGivesOneFolder) {
  env.set("HOME", dir / "home");
  const fs::path official = game("home/.minecraft");
  folder("home/.minecraft/versions/1.21/natives");
  folder("home/.minecraft/installations");  // a root with nothing in it
  EXPECT_EQ(discover(OsFamily::Linux), canonical({official}));
}

TEST_F(Discovery, TheWalkGoesFiveLevelsDownAndContinuesInsideGameFolders) {
  env.set("HOME", dir / "home");
  const std::string root = "home/.local/share/PrismLauncher/";
  const fs::path outer = game(root + "a");
  const fs::path inner = game(root + "a/b/c/d/e");  // depth 5: still visited
  game(root + "a/b/c/d/e/f");                       // depth 6: never
  const auto found = discover(OsFamily::Linux);
  EXPECT_EQ(found, canonical({outer, inner}));
}

TEST_F(Discovery, LinksBelowARootAreNotFollowedButUserFoldersAre) {
  env.set("HOME", dir / "home");
  const fs::path outside = game("outside/instance");
  const fs::path instances = folder("home/.local/share/PrismLauncher/instances");
  if (!link(outside, instances / "linked")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(discover(OsFamily::Linux), std::vector<fs::path>{});
  // Listed by the user, the same folder is found under its real name.
  EXPECT_EQ(discover(OsFamily::Linux, {instances / "linked"}), canonical({outside}));
}

TEST_F(Discovery, ALinkedRootIsFollowed) {
  env.set("HOME", dir / "home");
  const fs::path real = game("elsewhere/prism/instances/Moved/minecraft");
  folder("home/.local/share");
  if (!link(dir / "elsewhere" / "prism", dir / "home/.local/share/PrismLauncher")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  EXPECT_EQ(discover(OsFamily::Linux), canonical({real}));
}

TEST_F(Discovery, EachFolderAppearsOnceAtItsFirstPlace) {
  env.set("HOME", dir / "home");
  const fs::path official = game("home/.minecraft");
  const fs::path server = game("servers/survival");
  const fs::path creative = game("servers/creative");
  std::vector<fs::path> user = {
      server,
      dir / "home" / "." / ".minecraft",  // the official folder again
      dir / "servers" / "." / "creative",
      dir / "servers" / "survival" / ".." / "survival",  // the first user folder again
      creative,
      dir / "servers" / "missing",  // gone: dropped
      folder("servers/no-saves"),   // not a game folder: dropped
  };
  // Through links too, where the system lets us make them.
  if (link(official, dir / "official-link") && link(dir / "servers", dir / "servers-link")) {
    user.push_back(dir / "official-link");
    user.push_back(dir / "servers-link" / "survival");
  }
  EXPECT_EQ(discover(OsFamily::Linux, user), canonical({official, server, creative}));
}

// A server folder (server.properties, no saves) given by the user counts;
// nothing else without saves does.
TEST_F(Discovery, UserFoldersMayBeServerFolders) {
  env.set("HOME", dir / "home");
  const fs::path server = folder("srv/survival");
  test::write_file(server / "server.properties", "level-name=world\n");
  fs::create_directories(dir / "srv/fake/server.properties");  // a folder, not the file
  EXPECT_EQ(discover(OsFamily::Linux, {server, dir / "srv/fake"}), canonical({server}));
}

TEST_F(Discovery, OfficialLauncherProfilesAddTheirGameDirsAfterTheDirectCandidates) {
  env.set("HOME", dir / "home");
  const fs::path official = game("home/.minecraft");
  const fs::path modded = game("games/modded");
  const fs::path store = game("games/store");
  const fs::path prism = game("home/.local/share/PrismLauncher/instances/P/minecraft");
  folder("games/empty");
  test::write_file(dir / "home/.minecraft/launcher_profiles.json",
                   R"({"profiles": {"a": {"gameDir": )" + json_string(modded) +
                       R"(}, "b": {"name": "default"}, "c": {"gameDir": )" + json_string(dir / "games/empty") +
                       R"(}, "d": {"gameDir": "relative/dir"}, "e": {"gameDir": 5}, "f": []}})");
  test::write_file(dir / "home/.minecraft/launcher_profiles_microsoft_store.json",
                   R"({"profiles": {"s": {"gameDir": )" + json_string(store) + R"(}}})");
  EXPECT_EQ(discover(OsFamily::Linux), canonical({official, modded, store, prism}));
}

TEST_F(Discovery, BrokenLauncherProfilesAddNothing) {
  const fs::path launcher = folder("launcher");
  const fs::path modded = game("games/modded");
  const std::string valid = R"({"profiles": {"a": {"gameDir": )" + json_string(modded) + R"(}}})";
  const std::vector<std::string> broken = {
      valid.substr(0, valid.size() - 3),  // truncated
      valid + "x",
      "{\"profiles\": {\"a\": {\"gameDir\": \"/g/\xff\"}}}",
      R"({"profiles": [{"gameDir": "/g"}]})",
      R"([])",
  };
  for (const std::string& text : broken) {
    test::write_file(launcher / "launcher_profiles.json", text);
    EXPECT_EQ(launcher_profile_game_dirs(launcher), std::vector<fs::path>{}) << text;
  }
  fs::remove(launcher / "launcher_profiles.json");
  EXPECT_EQ(launcher_profile_game_dirs(launcher), std::vector<fs::path>{});
  test::write_file(launcher / "launcher_profiles_microsoft_store.json", valid);
  EXPECT_EQ(launcher_profile_game_dirs(launcher), std::vector<fs::path>{modded});
}

TEST(LauncherProfiles, RefusalsSayWhatIsWrongAndWhere) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"profiles\": {\n  \"a\": {\"gameDir\": \"/g\xc3\"}}}",
       "launcher profiles is not valid JSON at line 2, column 23: invalid UTF-8"},
      {R"({"profiles": {"a": {"gameDir": "/g"},}})",
       "launcher profiles is not valid JSON at line 1, column 38: expected a field name in quotes, found '}'"},
      {R"([{"profiles": {}}])", "launcher profiles must hold a JSON object"},
      {R"({"profiles": []})", "launcher profiles: `profiles` must be an object"},
  };
  for (const auto& [text, message] : cases) {
    const auto result = parse_launcher_profiles(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message, message) << testing::PrintToString(text);
  }
  // Profiles of other shapes are passed over, not a reason to refuse the file.
  const fs::path absolute = fs::current_path().root_path() / "g";  // "C:/g" on Windows
  const auto mixed = parse_launcher_profiles(R"({"profiles": {"a": 1, "b": {"gameDir": 2}, "c": {"gameDir": ")" +
                                             absolute.generic_string() + R"("}}})");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(*mixed, std::vector<fs::path>{absolute});
}

// A root's entries include the root. Every system's walk has a budget of
// 10000 entries a root; the walk's counting is checked here with a budget of
// 60, which shows the same rule without making 10000 folders (a minute under
// Wine). The root below holds a chain of four folders and then many empty
// folders at depth 5, so that a game folder's own `saves` lies too deep to be
// counted. The many folders are numbered in the order the file system lists
// them, and game folders are placed at chosen numbers.
TEST_F(Discovery, TheWalkOfARootStopsAfterItsEntryBudget) {
  for (const OsFamily family : {OsFamily::Windows, OsFamily::Linux, OsFamily::MacOS}) {
    EXPECT_EQ(launcher_locations(family).walk_entries_a_root, 10000u);
  }
  constexpr std::size_t kBudget = 60;
  env.set("HOME", dir / "home");
  const fs::path many = folder("home/.local/share/PrismLauncher/a/b/c/many");
  for (std::size_t i = 0; i < kBudget; ++i) fs::create_directory(many / std::to_string(i));
  std::vector<fs::path> order;
  auto reader = DirectoryReader::open(many);
  ASSERT_TRUE(reader);
  while (true) {
    auto next = reader->next();
    ASSERT_TRUE(next);
    if (!*next) break;
    order.push_back(many / (*next)->name);
  }
  ASSERT_EQ(order.size(), kBudget);

  // Root, a, b, c and many are entries 1 to 5: listing index i is entry i + 6.
  const fs::path last_visited = order[kBudget - 6];
  const fs::path first_unvisited = order[kBudget - 5];
  for (const fs::path& game_folder : {last_visited, first_unvisited, order.back()}) {
    fs::create_directory(game_folder / "saves");
  }
  EXPECT_EQ(discover(OsFamily::Linux, {}, kBudget), canonical({last_visited}));
  // A folder the walk never reached is still found when the user lists it.
  EXPECT_EQ(discover(OsFamily::Linux, {first_unvisited}, kBudget), canonical({last_visited, first_unvisited}));
}

// Launchers keep thousands of downloaded files in a few folders beside their
// instances. Wherever the file system lists them, they must not use up the
// walk's entry budget before the instances are reached.
TEST_F(Discovery, ALaunchersBulkFoldersDoNotUseUpTheWalk) {
  env.set("HOME", dir / "home");
  const fs::path root = folder("home/.local/share/PrismLauncher");
  const std::vector<std::string> containers = {"instances", "profiles", "modpacks"};
  const std::vector<std::string> bulk = {"assets", "libraries", "versions", "cache", "logs", "meta"};
  for (const auto& name : containers) folder("home/.local/share/PrismLauncher/" + name);
  for (const auto& name : bulk) folder("home/.local/share/PrismLauncher/" + name);

  // The listing order is the file system's: take a bulk folder and an
  // instance folder that lists after it.
  std::vector<std::string> order;
  auto reader = DirectoryReader::open(root);
  ASSERT_TRUE(reader);
  while (true) {
    auto next = reader->next();
    ASSERT_TRUE(next);
    if (!*next) break;
    order.push_back(path_to_lossy_utf8((*next)->name));
  }
  const auto first_bulk = std::find_if(order.begin(), order.end(), [&](const std::string& name) {
    return std::find(bulk.begin(), bulk.end(), name) != bulk.end();
  });
  const auto container = std::find_if(first_bulk, order.end(), [&](const std::string& name) {
    return std::find(containers.begin(), containers.end(), name) != containers.end();
  });
  if (container == order.end()) GTEST_SKIP() << "this file system lists every instance folder first";

  // A bulk folder that alone holds the whole budget (see above for the budget).
  constexpr std::size_t kBudget = 60;
  for (std::size_t i = 0; i < kBudget; ++i) test::write_file(root / *first_bulk / std::to_string(i), "");
  const fs::path instance = game("home/.local/share/PrismLauncher/" + *container + "/A/minecraft");
  EXPECT_EQ(discover(OsFamily::Linux, {}, kBudget), canonical({instance}));
}

// Only the folders right below a root are a launcher's bulk folders, and a
// game folder of such a name (an instance called "logs") is still one.
TEST_F(Discovery, BulkFolderNamesAreSkippedOnlyRightBelowARootAndNeverAsGameFolders) {
  env.set("HOME", dir / "home");
  const fs::path named_like_bulk = game("home/.technic/logs");
  game("home/.technic/assets/packs/inside");
  const fs::path deeper = game("home/.technic/modpacks/cache/minecraft");
  auto found = discover(OsFamily::Linux);
  std::sort(found.begin(), found.end());  // the walk's order is the file system's
  auto expected = canonical({named_like_bulk, deeper});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace ck

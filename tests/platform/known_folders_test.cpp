/*
 * Checks how the config, data and documents folders follow from environment variables, and how the
 * documents entry of a user-dirs file is parsed. The system family is passed as an argument, so
 * the rules for Linux, macOS and Windows are all tested on whichever system runs the tests. Tests
 * that depend on the environment use a fixture that clears the folder variables first, then set
 * the ones they need, mostly to paths below a temporary folder.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Every variable the folder functions read, cleared for a test.
constexpr const char* kFolderVariables[] = {"APPDATA", "LOCALAPPDATA",    "USERPROFILE",
                                            "HOME",    "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// Starts each test with none of the folder variables set. Otherwise a HOME or XDG value of the
// user running the tests would reach the code under test and change the results.
class KnownFolders : public ::testing::Test {
 protected:
  KnownFolders() {
    for (const char* name : kFolderVariables) env.unset(name);
  }
  test::TempDir dir;
  test::ScopedEnvironment env;
};

TEST_F(KnownFolders, EnvironmentRoundTripTreatsEmptyAsUnset) {
  EXPECT_FALSE(environment_path("APPDATA"));
  env.set("APPDATA", dir.path() / "roaming");
  EXPECT_EQ(environment_path("APPDATA"), dir.path() / "roaming");
  env.set("APPDATA", "");
  EXPECT_FALSE(environment_path("APPDATA"));
  env.set("APPDATA", dir.path());
  env.unset("APPDATA");
  EXPECT_FALSE(environment_path("APPDATA"));
}

TEST_F(KnownFolders, FoldersFollowEachSystemsConventions) {
  struct Case {
    const char* what;
    OsFamily family;
    std::vector<std::pair<const char*, const char*>> variables;  // name -> folder below the temp dir
    const char* app_data;                                        // expected, "" for nothing
    const char* local_data;
    const char* documents;
  };
  // The cases also show which variable wins. The first sets both USERPROFILE and HOME and expects
  // prof/Documents, even for Linux. The macOS case sets XDG_CONFIG_HOME and expects it to be
  // ignored, and the Windows case shows that HOME alone gives nothing.
  const std::vector<Case> cases = {
      {"Windows variables win everywhere",
       OsFamily::Linux,
       {{"APPDATA", "roam"}, {"LOCALAPPDATA", "local"}, {"USERPROFILE", "prof"}, {"HOME", "home"}},
       "roam",
       "local",
       "prof/Documents"},
      {"Linux defaults below HOME",
       OsFamily::Linux,
       {{"HOME", "home"}},
       "home/.config",
       "home/.local/share",
       "home/Documents"},
      {"Linux XDG folders",
       OsFamily::Linux,
       {{"HOME", "home"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "data"}},
       "cfg",
       "data",
       "home/Documents"},
      {"macOS Application Support",
       OsFamily::MacOS,
       {{"HOME", "home"}, {"XDG_CONFIG_HOME", "cfg"}},
       "home/Library/Application Support",
       "home/Library/Application Support",
       "home/Documents"},
      {"Windows without variables has nothing", OsFamily::Windows, {{"HOME", "home"}}, "", "", ""},
      {"Linux without HOME has nothing", OsFamily::Linux, {}, "", "", ""},
  };
  // An empty string has to become nullopt here: joined to the temporary folder it would give a
  // real path, and "nothing" could not be expected.
  auto expected = [&](const char* relative) -> std::optional<fs::path> {
    if (*relative == '\0') return std::nullopt;
    return dir.path() / relative;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one case only, so its variables must be gone before the next. The last case relies
    // on this: it expects no folders at all, although the earlier ones set HOME.
    test::ScopedEnvironment local;
    for (const auto& [name, folder] : c.variables) local.set(name, dir.path() / folder);
    EXPECT_EQ(app_data_folder(c.family), expected(c.app_data));
    EXPECT_EQ(local_data_folder(c.family), expected(c.local_data));
    EXPECT_EQ(documents_folder(c.family), expected(c.documents));
  }
}

TEST_F(KnownFolders, RelativeXdgFoldersAreIgnored) {
  env.set("HOME", dir.path());
  env.set("XDG_CONFIG_HOME", "relative/config");
  env.set("XDG_DATA_HOME", "relative/data");
  // An ignored relative value counts as unset, so both folders fall back to their defaults below
  // HOME.
  EXPECT_EQ(xdg_config_home(), dir.path() / ".config");
  EXPECT_EQ(xdg_data_home(), dir.path() / ".local" / "share");
}

TEST(UserDirs, DocumentsEntry) {
  const fs::path home = "/home/ana";
  struct Case {
    const char* text;
    std::optional<fs::path> expected;
  };
  // In the third case the file text holds a backslash before the inner quote, which the parser
  // removes, giving the folder name My"Docs. When the entry appears twice the later one wins, so a
  // then b gives b. $HOME counts only as a whole name: "$HOMEless" is rejected and not read as the
  // home folder followed by "less". Commented, relative, unterminated and unquoted values give
  // nothing.
  const std::vector<Case> cases = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs\"", fs::path("/data/docs")},
      {"  XDG_DOCUMENTS_DIR=\"$HOME/My\\\"Docs\"  # trailing comment", home / "My\"Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"", home / "b"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/commented\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOMEless\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated", std::nullopt},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_user_dirs_documents(c.text, home), c.expected) << c.text;
  }
}

TEST_F(KnownFolders, LinuxDocumentsComeFromUserDirsFile) {
  env.set("HOME", dir.path());
  env.set("XDG_CONFIG_HOME", dir.path() / "cfg");
  // The file is placed in the folder named by XDG_CONFIG_HOME. "Documentos" differs from the
  // default "Documents", so the expected answer can only come from reading this file.
  test::write_file(dir.path() / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
  EXPECT_EQ(documents_folder(OsFamily::Linux), dir.path() / "Documentos");
  // macOS has no such file; USERPROFILE overrides both.
  EXPECT_EQ(documents_folder(OsFamily::MacOS), dir.path() / "Documents");
  env.set("USERPROFILE", dir.path() / "prof");
  EXPECT_EQ(documents_folder(OsFamily::Linux), dir.path() / "prof" / "Documents");
}

TEST(TemporaryFolder, IsAnExistingDirectory) {
  std::error_code error;
  // The overload taking an error code returns false where the other would throw, so a problem
  // shows up as a plain failed check.
  EXPECT_TRUE(fs::is_directory(temporary_folder(), error));
}

}  // namespace
}  // namespace ck

// Discovery on Windows, through the system's own locations: results are in
// the \\?\ form of the final path, and a folder the user lists under another
// spelling (case, separators) is the same folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "game/discovery.hpp"
#include "platform/path_text.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::wstring respelled(const fs::path& path) {
  std::wstring text = path.native();
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  for (auto& c : text) {
    if (c == L'\\') c = L'/';
  }
  return text;
}

TEST(DiscoveryWindows, FindsTheFakeProfileInLongPathFormOnce) {
  test::TempDir dir;
  test::ScopedEnvironment env;
  env.set("APPDATA", dir / "Roaming");
  env.set("LOCALAPPDATA", dir / "Local");
  env.set("USERPROFILE", dir / "J\xc3\xbcrgen");
  const fs::path official = dir / "Roaming" / ".minecraft";
  const fs::path prism = dir / "Roaming" / "PrismLauncher" / "instances" / "Caf\xc3\xa9" / ".minecraft";
  const fs::path curse = dir / "J\xc3\xbcrgen" / "curseforge" / "minecraft" / "Instances" / "\xe4\xb8\x96\xe7\x95\x8c";
  for (const auto& game : {official, prism, curse}) fs::create_directories(game / "saves" / "World");

  const auto found = discover_game_folders({fs::path(respelled(prism)), fs::path(respelled(official))});
  ASSERT_EQ(found.size(), 3u);
  const std::vector<fs::path> expected = {official, prism, curse};
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(path_to_lossy_utf8(found[i]));
    EXPECT_TRUE(found[i].native().starts_with(L"\\\\?\\"));
    // The final path keeps the names exactly as they were created.
    EXPECT_TRUE(found[i].native().ends_with(expected[i].native().substr(dir.path().native().size())));
  }
}

}  // namespace
}  // namespace ck

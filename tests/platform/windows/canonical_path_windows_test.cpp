// The canonical path on Windows is the \\?\ form of the final path, the same
// for every spelling of one folder: that is what de-duplicates game folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

// Takes a copy and changes it in place. The length is passed explicitly, so the call does not
// depend on a terminator.
std::wstring upper(std::wstring text) {
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::wstring with_forward_slashes(std::wstring text) {
  for (auto& c : text) {
    if (c == L'\\') c = L'/';
  }
  return text;
}

TEST(CanonicalPathWindows, EverySpellingOfAFolderGivesOneLongPathForm) {
  test::TempDir dir;
  // The bytes c3 a9 are the UTF-8 form of U+00E9, which the wide-character check below expects
  // back as a single unit.
  const fs::path world = dir / "Caf\xc3\xa9 World";
  // The inner folder exists for the dot-dot spelling, which goes into saves and out again.
  fs::create_directories(world / "saves");
  const auto expected = canonical_path(world);
  ASSERT_TRUE(expected) << expected.error().message;
  const std::wstring& text = expected->native();
  EXPECT_TRUE(text.starts_with(L"\\\\?\\")) << path_to_lossy_utf8(*expected);
  EXPECT_TRUE(text.ends_with(L"\\Caf\u00e9 World")) << path_to_lossy_utf8(*expected);
  // Windows does not turn forward slashes into separators behind that prefix, so one left over
  // would name something else.
  EXPECT_EQ(text.find(L'/'), std::wstring::npos);

  // Each entry names the same folder. The last feeds the result back in, so canonicalising twice
  // must change nothing.
  const std::vector<std::pair<const char*, fs::path>> spellings = {
      {"upper case", fs::path(upper(world.native()))},
      {"forward slashes", fs::path(with_forward_slashes(world.native()))},
      {"dot-dot segment", world / L"saves" / L".."},
      {"trailing separator", fs::path(world.native() + L"\\")},
      {"already canonical", *expected},
  };
  for (const auto& [name, spelling] : spellings) {
    SCOPED_TRACE(name);
    const auto canonical = canonical_path(spelling);
    ASSERT_TRUE(canonical) << canonical.error().message;
    // Compares the native strings, because comparing fs::path values would treat both kinds of
    // slash as equal.
    EXPECT_EQ(canonical->native(), text);
  }
}

TEST(CanonicalPathWindows, FilesAndRelativePaths) {
  test::TempDir dir;
  test::write_file(dir / "level.dat", "x");
  const auto file = canonical_path(dir / "level.dat");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_TRUE(file->native().starts_with(L"\\\\?\\"));
  EXPECT_TRUE(file->native().ends_with(L"\\level.dat"));

  // The current directory is shared by the whole process, so it is saved here and put back before
  // the result is asserted. A failing assertion then cannot leave the process inside the temporary
  // folder, which Windows will not remove while it is current.
  wchar_t previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  const auto relative = canonical_path(L"level.dat");
  SetCurrentDirectoryW(previous);
  ASSERT_TRUE(relative) << relative.error().message;
  EXPECT_EQ(relative->native(), file->native());
}

// A missing path must come back as an error with a text to show, not as a path that was merely
// tidied up.
TEST(CanonicalPathWindows, MissingPathFailsWithTheSystemText) {
  test::TempDir dir;
  const auto missing = canonical_path(dir / "no such folder");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().message.empty());
}

}  // namespace
}  // namespace ck

// The environment on Windows is UTF-16: values outside every code page must
// arrive exactly, whoever set them.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "tests/support/scoped_environment.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

TEST(KnownFoldersWindows, EnvironmentKeepsCharactersOutsideTheCodePage) {
  test::ScopedEnvironment env;
  const char* name = "CAIRNKEEP_TEST_FOLDER";
  const fs::path value = path_from_utf8("C:\\Users\\J\xc3\xbcrgen \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x8c\x8d");
  env.set(name, value);
  EXPECT_EQ(environment_path(name), value);
  env.unset(name);
  EXPECT_EQ(environment_path(name), std::nullopt);

  // Set the way a parent process hands it over: in the environment block only.
  const std::wstring wide_name = L"CAIRNKEEP_TEST_FOLDER";
  ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), value.c_str()));
  EXPECT_EQ(environment_path(name), value);
  ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), nullptr));
  EXPECT_EQ(environment_path(name), std::nullopt);
}

TEST(KnownFoldersWindows, TemporaryFolderFollowsTmpWithoutTrailingSeparator) {
  test::ScopedEnvironment env;
  std::error_code error;
  const fs::path tmp = fs::temp_directory_path(error);
  ASSERT_FALSE(error);
  env.set("TMP", fs::path(tmp.native() + L"\\ck-temp\\"));
  EXPECT_EQ(temporary_folder(), tmp / L"ck-temp");
}

}  // namespace
}  // namespace ck

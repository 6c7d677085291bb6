// Progress lines go to a console only: never into a pipe, a file or NUL.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/terminal.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

// NUL is the tricky case: Windows reports it as a character device, just like a console, so the
// file type alone cannot tell them apart.
TEST(TerminalWindows, PipesFilesAndTheNulDeviceAreNoTerminal) {
  test::TempDir dir;
  const HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE file = CreateFileW((dir / "stderr.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The handles were checked before this point, and the loop uses only EXPECT, so a failure cannot
  // skip restoring the process-wide standard error below. That must happen before the handles are
  // closed.
  for (const HANDLE target : {nul, file, write_end}) {
    SetStdHandle(STD_ERROR_HANDLE, target);
    EXPECT_FALSE(stderr_is_terminal());
  }
  SetStdHandle(STD_ERROR_HANDLE, original);
  for (const HANDLE handle : {nul, file, read_end, write_end}) CloseHandle(handle);
}

}  // namespace
}  // namespace ck

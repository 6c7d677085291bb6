// Windows file behaviour that the rest of the system relies on: sharing with
// other openers, the system's error text, long paths and flushing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

using test::bytes_of;

// The game keeps its files open for writing while a backup reads them, and
// may delete or replace them meanwhile: a reading File must allow all of it.
TEST(FileWindows, ReadingSharesWriteAndDeleteWithOtherOpeners) {
  test::TempDir dir;
  const fs::path path = dir / "level.dat";
  test::write_file(path, "abc");
  const HANDLE writer =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  auto reader = File::open(path, File::Mode::Read);
  CloseHandle(writer);
  ASSERT_TRUE(reader) << reader.error().message;

  EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
  std::uint8_t buffer[8];
  EXPECT_EQ(reader->read_full(buffer).value(), 3u);
  EXPECT_TRUE(reader->close());
}

TEST(FileWindows, ErrorsCarryTheSystemText) {
  test::TempDir dir;
  const auto missing = File::open(dir / "missing.dat", File::Mode::Read);
  ASSERT_FALSE(missing);
  const std::string& message = missing.error().message;
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message.back(), '\n');
  EXPECT_NE(message.back(), '\r');
  EXPECT_EQ(message.find("error 2"), std::string::npos) << "the text should come from the system: " << message;
}

TEST(FileWindows, AppendAddsAtTheEndAndSizeSeesIt) {
  test::TempDir dir;
  const fs::path path = dir / "monitor.log";
  for (const char* line : {"[1] one\n", "[2] two\n"}) {
    auto file = File::open(path, File::Mode::Append);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(file->write_all(bytes_of(line)));
  }
  EXPECT_EQ(test::read_file(path), "[1] one\n[2] two\n");
  EXPECT_EQ(File::open(path, File::Mode::Read)->size().value(), 16u);
}

// Snapshot folders nest deeply under long world names; publishing there must
// not stop at the old 260-character limit.
TEST(FileWindows, PublishesBeyondTheShortPathLimit) {
  test::TempDir dir;
  std::wstring deep = dir.path().native();
  const std::wstring part(60, L'w');
  for (int i = 0; i < 5; ++i) {
    deep += L"\\" + part;
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  }
  const fs::path folder(deep);
  ASSERT_GT(folder.native().size(), 300u);
  ASSERT_TRUE(publish_file(folder / L"object.zip.partial", folder / L"object.zip", bytes_of("zip")));
  ASSERT_TRUE(sync_file(folder / L"object.zip"));
  auto file = File::open(folder / L"object.zip", File::Mode::Read);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->size().value(), 3u);
  ASSERT_TRUE(file->close());
  // libstdc++ cannot remove below that limit: clean up the same way it was made.
  ASSERT_TRUE(DeleteFileW((L"\\\\?\\" + deep + L"\\object.zip").c_str()));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep).c_str()));
    deep.resize(deep.size() - part.size() - 1);
  }
}

TEST(FileWindows, SyncingAFileAndAFolder) {
  test::TempDir dir;
  test::write_file(dir / "a.txt", "a");
  EXPECT_TRUE(sync_file(dir / "a.txt"));
  EXPECT_TRUE(sync_directory(dir.path()));
  EXPECT_FALSE(sync_file(dir / "missing.txt"));
  EXPECT_FALSE(sync_directory(dir / "missing"));
  EXPECT_FALSE(sync_directory(dir / "a.txt"));
}

}  // namespace
}  // namespace ck

// What a Linux world folder may hold that other systems cannot: names the
// backup format accepts are backed up and restored byte for byte; names it
// cannot hold are refused, naming the file; entries that are not regular
// files or folders are left out without ever being opened.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using CollectingLog = test::RecordingLog;

// Each name goes through create, verify and extract, and the extracted tree must then equal the
// source tree in both names and contents.
TEST(SnapshotNames, NamesTheFormatHoldsRoundTrip) {
  test::TempDir dir;
  const fs::path world = dir / "game" / "saves" / "World";
  // The colon names mark the edge of the drive rule tested below: "ab:c" has two characters before
  // the colon, and "x:y.dat" is not the first part of its path, so neither reads as a drive. "..."
  // is an ordinary name, unlike "." and "..".
  const std::vector<std::pair<std::string, std::string>> files = {
      {"...", "dots"},
      {" ", "a space"},
      {"region/x:y.dat", "a colon"},
      {"ab:c/d", "a colon in the first name, not a drive"},
      {"trail. ", "trailing dot and space"},
      {"aux", "a device name on Windows"},
      {"level.dat", "level"},
  };
  for (const auto& [path, content] : files) test::write_file(world / path, content);

  const auto created = create_snapshot(world, dir / "backups", false, true);
  ASSERT_TRUE(created) << created.error().message;
  const auto verified = verify_snapshot(*created);
  EXPECT_TRUE(verified) << verified.error().message;
  const auto extracted = extract_snapshot(*created, dir / "out");
  ASSERT_TRUE(extracted) << extracted.error().message;
  // Comparing whole trees also catches a file that is missing or extra, not just one with changed
  // content.
  EXPECT_EQ(test::tree_contents(dir / "out"), test::tree_contents(world));
}

TEST(SnapshotNames, NamesTheFormatCannotHoldAreRefusedByName) {
  struct Case {
    std::string name;  // the file's name on disk, directly in the world folder or below "region"
    std::string message;
  };
  // A single character before the colon is enough to read as a drive, even a digit as in "1:x".
  // The backslash is an ordinary character in a Linux file name, and the byte FF never occurs in
  // valid UTF-8. The hex escape ends at the dot, which is not a hex digit.
  const std::vector<Case> cases = {
      {"C:stuff", "cannot back up {}: the backup format cannot hold this name (its first part reads as a drive)"},
      {"1:x", "cannot back up {}: the backup format cannot hold this name (its first part reads as a drive)"},
      {"region/a\\b.dat", "cannot back up {}: the backup format reads \\ in a name as a folder separator"},
      {"region/bad\xFF.dat", "path contains invalid UTF-8 characters: {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that a refused name from an earlier case cannot cause the
    // failure.
    test::TempDir dir;
    const fs::path world = dir / "game" / "saves" / "World";
    // A file with an acceptable name lies beside the bad one, so the error has to pick out the
    // right file.
    test::write_file(world / "level.dat", "level");
    const fs::path file = world / fs::path(c.name);
    test::write_file(file, "x");
    const auto created = create_snapshot(world, dir / "backups", false, true);
    ASSERT_FALSE(created);
    std::string expected = c.message;
    // Swaps the two-character placeholder for the file's path. The lossy conversion is needed
    // because the name with the byte FF has no exact UTF-8 form.
    expected.replace(expected.find("{}"), 2, path_to_lossy_utf8(file));
    EXPECT_EQ(created.error().message, expected);
    // The refusal comes before anything is written: not even the backup folder has been created.
    EXPECT_FALSE(fs::exists(dir / "backups"));
  }
}

TEST(SnapshotNames, EntriesThatAreNeitherFilesNorFoldersAreSkippedAndLoggedOnce) {
  test::TempDir dir;
  const fs::path world = dir / "game" / "saves" / "World";
  test::write_file(world / "level.dat", "level");
  const fs::path fifo = world / "pipe";
  // Opening a FIFO for reading normally blocks until a writer appears, so a snapshot that opened
  // this entry could hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

  // A listening socket; its path must fit sun_path, so it is made from the
  // world folder.
  const fs::path socket_path = world / "data" / "sock";
  fs::create_directories(socket_path.parent_path());
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_text = socket_path.string();
  // Strictly less, to leave room for the terminating zero that the copy below includes. With a
  // longer temporary path no socket is made, and the test goes on with the FIFO alone.
  const bool bound = socket_text.size() < sizeof(address.sun_path);
  if (bound) {
    std::memcpy(address.sun_path, socket_text.c_str(), socket_text.size() + 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
  }

  CollectingLog log;
  SnapshotOptions options;
  options.log = &log;
  const auto created = create_snapshot(world, dir / "backups", false, true, options);
  ::close(sock);
  ASSERT_TRUE(created) << created.error().message;
  std::vector<std::string> expected = {"Skipped " + fifo.string() + ": not a regular file or folder"};
  // A skipped entry is expected only if it was really created.
  if (bound) expected.push_back("Skipped " + socket_path.string() + ": not a regular file or folder");
  // Both lists are sorted because a folder's entries come in no fixed order. Comparing the full
  // lists also fails on a repeated or unrelated log line.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> lines = log.lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);

  // The snapshot still succeeds, and its manifest lists the one regular file without the skipped
  // entries.
  const SnapshotManifest manifest = read_manifest(*created).value();
  ASSERT_EQ(manifest.files.size(), 1u);
  EXPECT_EQ(manifest.files[0].path, "level.dat");
}

}  // namespace
}  // namespace ck

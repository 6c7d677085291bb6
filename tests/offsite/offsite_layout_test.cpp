/*
 * Pins down the text rules of the off-site copy: what kind of file a path on the target is, where
 * the objects of a manifest are looked for, what a replaced manifest is renamed to, and which
 * target names mean an rclone remote. The rules describe one layout, so the store folder worked
 * out for a manifest is also the folder under which the classifier accepts objects. The checks
 * compare strings and errors and need neither a world nor a backup.
 */
#include "offsite/offsite_layout.hpp"

#include <gtest/gtest.h>

#include "offsite/target.hpp"

namespace ck {
namespace {

using offsite::TargetFileKind;

// An object must sit in a folder named after the first two digits of its 64-digit lowercase
// digest, so aa/ fits a digest of a's and ab/ does not. The incoming folder outweighs the ending:
// a .ckp inside it is still a leftover. Paths that are absolute, climb with .. or hold a backslash
// come out as Other even when they end in .ckp.
TEST(OffsiteLayout, WhatATargetFileIs) {
  const std::string digest(64, 'a');
  const struct {
    std::string path;
    TargetFileKind kind;
  } cases[] = {
      {".cairnkeep-store/aa/" + digest + ".zip", TargetFileKind::Object},
      {"game-0123/World/.cairnkeep-store/aa/" + digest + ".zip", TargetFileKind::Object},  // a version-2 store
      {".cairnkeep-store/ab/" + digest + ".zip", TargetFileKind::Other},                   // wrong prefix folder
      {".cairnkeep-store/aa/" + std::string(64, 'A') + ".zip", TargetFileKind::Other},
      {".cairnkeep-store/aa/" + digest + ".zip.partial", TargetFileKind::Leftover},
      {".cairnkeep-store/" + digest + ".zip", TargetFileKind::Other},
      {"game-0123/World/World 30-12-2026 1551 hrs.ckp", TargetFileKind::Manifest},
      {"game-0123/World/World latest (replaced 30-12-2026 1551).ckp", TargetFileKind::Manifest},
      {"game-0123/World/World latest.ckp.partial", TargetFileKind::Leftover},
      {".cairnkeep-incoming/game-0123/World/World latest.ckp", TargetFileKind::Leftover},
      {".cairnkeep-write-test", TargetFileKind::Leftover},
      {"game-0123/World/old.zip", TargetFileKind::Other},
      {"desktop.ini", TargetFileKind::Other},
      {"../escape.ckp", TargetFileKind::Other},
      {"/etc/root.ckp", TargetFileKind::Other},
      {"C:/x.ckp", TargetFileKind::Other},
      {"a\\b.ckp", TargetFileKind::Other},
      {".ckp", TargetFileKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(offsite::classify_target_file(c.path), c.kind) << c.path;
}

TEST(OffsiteLayout, StoresOfManifestsAsTheReadersFindThem) {
  EXPECT_EQ(offsite::store_relative_for("g/w/x.ckp", "shared"), ".cairnkeep-store");
  EXPECT_EQ(offsite::store_relative_for("g/w/x.ckp", "local"), "g/w/.cairnkeep-store");
  EXPECT_EQ(offsite::store_relative_for("x.ckp", "local"), ".cairnkeep-store");
  // A shared store lies two folders above its manifest, so g/w/x.ckp leads to the root, while
  // w/x.ckp would climb out of it and gets no store.
  EXPECT_EQ(offsite::store_relative_for("w/x.ckp", "shared"), std::nullopt);
  EXPECT_EQ(offsite::object_relative(".cairnkeep-store", "abcd"), ".cairnkeep-store/ab/abcd.zip");
}

TEST(OffsiteLayout, AReplacedRestorePointGetsAFreeName) {
  const LocalTime when{2026, 12, 30, 15, 51, 7};
  std::set<std::string> taken;
  // Records each chosen name as taken, so the second call with the same time has to move on to the
  // name with a 2. The seconds, 7 here, do not show in either name.
  const auto name = [&] {
    std::string chosen = offsite::retired_manifest_name("g/World/World latest.ckp", when,
                                                        [&](const std::string& n) { return taken.contains(n); });
    taken.insert(chosen);
    return chosen;
  };
  EXPECT_EQ(name(), "g/World/World latest (replaced 30-12-2026 1551).ckp");
  EXPECT_EQ(name(), "g/World/World latest (replaced 30-12-2026 1551 2).ckp");
}

TEST(OffsiteTargetNames, RemotesAndFolders) {
  EXPECT_TRUE(offsite::names_remote("drive:Backups/Cairnkeep"));
  EXPECT_TRUE(offsite::names_remote("my-s3.eu:bucket/path"));
  EXPECT_TRUE(offsite::names_remote("box:"));
  EXPECT_FALSE(offsite::names_remote("b:"));  // a drive on Windows
  EXPECT_FALSE(offsite::names_remote("C:\\Backups"));
  EXPECT_FALSE(offsite::names_remote("D:/Backups"));
  EXPECT_FALSE(offsite::names_remote("/media/usb/backups"));
  EXPECT_FALSE(offsite::names_remote("\\\\server\\share"));
  // A leading colon is rclone's inline connection string and a leading dash would read as an
  // option on a command line, so neither counts as a remote's name.
  EXPECT_FALSE(offsite::names_remote(":sftp,host=x:path"));
  EXPECT_FALSE(offsite::names_remote("-x:path"));
  EXPECT_FALSE(offsite::names_remote("a/b:c"));
}

// Both names are refused on opening, before a sync could start, and each message has to tell the
// user what is wrong with the name.
TEST(OffsiteTargetNames, ConnectionStringsAndRelativeFoldersAreRefused) {
  const auto connection = offsite::open_target({":sftp,host=example.org,pass=secret:backups", std::nullopt}, {});
  ASSERT_FALSE(connection);
  EXPECT_NE(connection.error().message.find("rclone config"), std::string::npos);
  const auto relative = offsite::open_target({"backups/here", std::nullopt}, {});
  ASSERT_FALSE(relative);
  EXPECT_NE(relative.error().message.find("not an absolute path"), std::string::npos);
}

}  // namespace
}  // namespace ck

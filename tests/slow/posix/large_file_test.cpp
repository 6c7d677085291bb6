// The one slow test (ctest label "slow"): a world holding a file over 4 GiB
// goes through cairnkeep-cli backup and extract unchanged. The file is
// sparse, with data at its start, across the 4 GiB mark and at its end, so
// that any 32-bit length or offset shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "storage/manifest.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kFourGiB = 4ULL << 30;
// 4294967296 + 300000 = 4295267296. Cut to 32 bits this becomes 300000, so a truncated length is
// plainly different from the real one.
constexpr std::uint64_t kSize = kFourGiB + 300000;

// Fills the range with one generator output per byte, so a given seed yields the same bytes in
// each run. The return type has to be void because ASSERT_EQ leaves the function without a value.
void write_at(int fd, std::uint64_t offset, std::size_t length, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  for (auto& c : bytes) c = static_cast<char>(generator());
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(length));
}

// Compares two files block by block.
bool same_bytes(const fs::path& a, const fs::path& b) {
  const int fa = ::open(a.c_str(), O_RDONLY);
  const int fb = ::open(b.c_str(), O_RDONLY);
  std::string ba(1 << 20, '\0');
  std::string bb(1 << 20, '\0');
  // A file that did not open makes the result false without a read.
  bool same = fa >= 0 && fb >= 0;
  while (same) {
    const ssize_t na = ::read(fa, ba.data(), ba.size());
    const ssize_t nb = ::read(fb, bb.data(), bb.size());
    // A file that ends sooner gives unequal counts. Two counts of 0 mean both ended together,
    // which leaves the result true. Otherwise just the bytes read are compared, since the last
    // block is usually shorter than the buffer.
    if (na != nb || na < 0)
      same = false;
    else if (na == 0)
      break;
    else
      same = std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

TEST(LargeFile, FileOverFourGiBRoundTrips) {
  test::TempDir dir;
  const fs::path world = dir.path() / "game" / "saves" / "World";
  test::write_file(world / "level.dat", "level");
  const fs::path big = world / "region" / "huge.mca";
  fs::create_directories(big.parent_path());
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the full length first, so the ranges not written below are holes that read as zeros.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    write_at(fd, 0, 100000, 1);
    // Runs from 60000 bytes before the 4 GiB mark to 60000 bytes after it, so one write has
    // offsets on both sides.
    write_at(fd, kFourGiB - 60000, 120000, 2);
    // Starts 230000 bytes past the mark and ends exactly at kSize, so it does not lengthen the
    // file.
    write_at(fd, kSize - 70000, 70000, 3);
    ::close(fd);
  }
  const fs::path backups = dir / "backups";
  const auto backup = test::run_cli({"--backup-dir", backups.string(), "backup", world.string()});
  ASSERT_EQ(backup.exit_code, 0) << backup.err;
  // The command prints the path of the restore point and a newline, which is dropped here.
  const fs::path restore_point = backup.out.substr(0, backup.out.size() - 1);

  const SnapshotManifest manifest = read_manifest(restore_point).value();
  const auto entry = std::find_if(manifest.files.begin(), manifest.files.end(),
                                  [](const SnapshotFile& f) { return f.path == "region/huge.mca"; });
  ASSERT_NE(entry, manifest.files.end());
  // Checked apart from the extracted file, so that a wrong length in the manifest shows by itself.
  EXPECT_EQ(entry->length, kSize);

  const fs::path out = dir / "out";
  const auto extract = test::run_cli({"extract", restore_point.string(), out.string()});
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  EXPECT_EQ(fs::file_size(out / "region" / "huge.mca"), kSize);
  EXPECT_TRUE(same_bytes(big, out / "region" / "huge.mca"));
  EXPECT_EQ(test::read_file(out / "level.dat"), "level");
}

}  // namespace
}  // namespace ck

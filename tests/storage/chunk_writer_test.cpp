/*
 * Runs store_files on a source whose file changes during the read. When the changes stop in time,
 * the stored length and digest must be those of the final content; when they go on, the run must
 * fail and name the file. The source and the test share a read counter, which shows how many tries
 * were made.
 */
#include "storage/chunk_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A source that reads its file whole and, for its first `rewrites` reads,
// rewrites the file (another content, another time) before the read is
// over, as a program writing the world meanwhile would.
ChunkSource rewritten_while_read(const fs::path& file, int rewrites, int& reads) {
  ChunkSource source;
  source.path = "region/r.0.0.mca";
  source.file = file;
  // The counter is captured by reference and must outlive the source, while the path and the limit
  // are copies.
  source.read = [file, rewrites, &reads](const ByteSink& sink) -> Status {
    // Both halves come from this copy, so the sink receives the old content even though the file
    // has changed in between.
    const std::string bytes = test::read_file(file);
    CK_TRY(sink(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() / 2)));
    // Compares the count before this read: with one rewrite, read 0 changes the file and read 1
    // leaves it alone. The new size uses the raised count, so it is 200001, then 200002.
    if (reads++ < rewrites) {
      test::write_file(file, test::random_text(200000 + reads, static_cast<std::uint32_t>(reads)));
      // Moves the time by whole seconds, so it differs even where two writes would get the same
      // timestamp.
      fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(reads));
    }
    return sink(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() / 2,
                          bytes.size() - bytes.size() / 2));
  };
  return source;
}

TEST(ChunkWriter, AFileRewrittenWhileReadIsReadAgainAndStoredWhole) {
  for (const int rewrites : {1, 3}) {
    SCOPED_TRACE(std::to_string(rewrites) + " rewrite(s)");
    test::TempDir dir;
    const fs::path file = dir / "r.0.0.mca";
    test::write_file(file, test::random_text(200000, 99));
    int reads = 0;
    std::vector<ChunkSource> sources;
    sources.push_back(rewritten_while_read(file, rewrites, reads));
    auto stored = store_files(dir / "store", std::move(sources), {});
    ASSERT_TRUE(stored) << stored.error().message;
    // Each rewrite costs one more read. Three rewrites need four, the last try allowed, as the
    // next test shows.
    EXPECT_EQ(reads, rewrites + 1);
    const std::string last = test::read_file(file);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0].length, last.size());
    EXPECT_EQ((*stored)[0].sha256,
              sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(last.data()), last.size())).value());
  }
}

TEST(ChunkWriter, AFileThatKeepsChangingFailsTheRunNamingIt) {
  test::TempDir dir;
  const fs::path file = dir / "r.0.0.mca";
  test::write_file(file, test::random_text(200000, 99));
  int reads = 0;
  std::vector<ChunkSource> sources;
  // Far more rewrites than tries, so no read finds the file unchanged.
  sources.push_back(rewritten_while_read(file, 1000, reads));
  auto stored = store_files(dir / "store", std::move(sources), {});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, path_to_lossy_utf8(file) + " kept changing while it was read (4 tries)");
  EXPECT_EQ(stored.error().kind, ErrorKind::InUse);
  EXPECT_EQ(reads, 4);
}

}  // namespace
}  // namespace ck

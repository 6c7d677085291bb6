// A cancel request stops the extraction of either kind of restore point
// part way, and leaves no half-written file behind.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "legacy/restore_point.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/snapshot.hpp"
#include "tests/legacy/archive_makers.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Requests the cancel at the first progress update, as a Ctrl+C during the
// extraction would.
class CancelAtFirstUpdate final : public Progress {
 public:
  explicit CancelAtFirstUpdate(CancelFlag& flag) : flag_(flag) {}
  // Ignores what the progress says and may be called many times; asking for the cancel again
  // changes nothing for the test.
  void update(std::string_view, std::uint64_t, std::uint64_t) override { flag_.request(); }

 private:
  CancelFlag& flag_;
};

TEST(ExtractionCancel, StopsPartWayWithoutHalfWrittenFiles) {
  constexpr int kFiles = 64;
  test::TempDir dir;
  const fs::path world = dir / "World";
  std::vector<test::RawEntry> entries;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "region/r." + std::to_string(i) + ".mca";
    // The same text goes into the world folder and into the ZIP entries, so both kinds of restore
    // point hold the same 64 files.
    const std::string content = test::random_text(4096, static_cast<std::uint32_t>(i));
    test::write_file(world / name, content);
    entries.push_back({name, content});
  }
  auto snapshot = create_snapshot(world, dir / "backups", false, true);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  const fs::path zip = dir / "World.zip";
  ASSERT_TRUE(test::write_raw_zip(zip, entries));

  for (const fs::path& point : {*snapshot, zip}) {
    SCOPED_TRACE(point.extension().string());
    // Each kind gets a destination of its own, such as out.zip for the ZIP, so files left by one
    // round are not counted in the other.
    const fs::path out = dir / ("out" + point.extension().string());
    // A new flag for each round: one already requested would stop the second extraction before its
    // first update. It is declared before the progress object, which keeps a reference to it.
    CancelFlag cancel;
    CancelAtFirstUpdate progress(cancel);
    const Status extracted = extract_backup(point, out, &progress, &cancel);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().message, kExtractionInterrupted);
    const auto files = test::files_below(out);
    // How many files were finished before the stop is left open; only reaching all 64 would mean
    // the cancel was ignored.
    EXPECT_LT(files.size(), static_cast<std::size_t>(kFiles)) << "the extraction ran to its end";
    for (const fs::path& file : files) EXPECT_NE(file.extension(), ".partial") << file;
  }
}

}  // namespace
}  // namespace ck

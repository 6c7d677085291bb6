/*
 * Writes chunks as zip archives under paths derived from their SHA-256 digests, then damages,
 * re-stores and verifies them on disk. Two routes are covered: write_object puts one object in
 * place in a single call, while stage_chunk prepares a temporary that must be flushed and then
 * committed, or discarded. Verification ties the routes together, since it decides whether a
 * stored object is kept, repaired or reported. Each test works in its own temporary folder, so no
 * state passes between them.
 */
#include "storage/object_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_object.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

using test::byte_vector;

// The bytes are the same on every run, so digests are stable. The shift term changes every 32
// bytes and keeps the low byte from simply repeating every 256: index 32 gives 224 ^ 1 = 225,
// while index 0 gives 0.
std::vector<std::uint8_t> sample_chunk() {
  std::vector<std::uint8_t> bytes(70000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
  return bytes;
}

// Puts an object archive holding `content` at `path`, as a damaged or
// foreign store would hold it.
void plant_object(const fs::path& path, const std::vector<std::uint8_t>& content) {
  // Nothing here compares the content with the digest in the path, so the archive can be well
  // formed and still hold the wrong bytes.
  test::write_file(path, build_object_archive(content).value());
}

using test::files_below;

TEST(ObjectStore, WrittenObjectReadsBackAndVerifies) {
  test::TempDir dir;
  const auto chunk = sample_chunk();
  const std::string digest = sha256_hex(chunk).value();
  const fs::path path = object_path(dir / "store", digest);
  // The first two digest characters name the subfolder: a digest starting with "3f" lands in
  // store/3f/, with the full digest as the file name.
  EXPECT_EQ(path, dir / "store" / digest.substr(0, 2) / (digest + ".zip"));
  ASSERT_TRUE(write_object(path, digest, chunk));
  EXPECT_EQ(read_object(path).value(), chunk);
  EXPECT_TRUE(verify_object(path, digest, chunk.size()));
  EXPECT_EQ(files_below(dir / "store"), std::vector<fs::path>{path});  // no temporary left
}

TEST(ObjectStore, VerificationFailures) {
  test::TempDir dir;
  const auto chunk = sample_chunk();
  const std::string digest = sha256_hex(chunk).value();
  const fs::path path = object_path(dir.path(), digest);
  // Built once, because all the cases below reuse the same path and must give exactly this text.
  const std::string integrity = "backup object failed integrity check: " + path_to_lossy_utf8(path);

  auto one_byte_short = chunk;
  one_byte_short.pop_back();
  auto one_byte_changed = chunk;
  // Flipping one bit keeps the length at 70000, so only the digest can reveal this change.
  one_byte_changed[1000] ^= 1;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stored;
    std::string digest;
    std::uint64_t length;
  };
  // The first two cases damage the stored bytes. The last two store the chunk intact and change
  // what the caller expects: a length of 70001, or another digest. A matching digest is therefore
  // not enough when the length disagrees.
  const std::vector<Case> cases = {
      {"content one byte short", one_byte_short, digest, chunk.size()},
      {"content one byte changed", one_byte_changed, digest, chunk.size()},
      {"recorded length differs", chunk, digest, chunk.size() + 1},
      {"digest in uppercase", chunk, std::string(64, 'A'), chunk.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plant_object(path, c.stored);
    const auto verified = verify_object(path, c.digest, c.length);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, integrity);
  }

  // Unreadable objects give their name and the reader's own error, not the
  // integrity text.
  fs::remove(path);
  // The file was just removed, so this fails on opening, before there is any content to hash.
  const auto missing = verify_object(path, digest, chunk.size());
  ASSERT_FALSE(missing);
  // The expected reason comes from opening the same missing file here, so the system's own wording
  // need not be spelled out.
  EXPECT_EQ(missing.error().message,
            "read object " + path_to_lossy_utf8(path) + ": " + File::open(path, File::Mode::Read).error().message);
  test::write_file(path, "not a zip archive");
  const auto garbage = verify_object(path, digest, chunk.size());
  ASSERT_FALSE(garbage);
  // Only the difference from the integrity text is checked, which leaves the archive reader free
  // to word its error.
  EXPECT_NE(garbage.error().message, integrity);
}

TEST(ObjectStore, FailedWriteLeavesNothingBehind) {
  test::TempDir dir;
  const auto chunk = sample_chunk();
  // A digest of different bytes makes the write fail at its own check, although the chunk and the
  // folder are fine.
  const std::string wrong = sha256_hex(byte_vector("something else")).value();
  const fs::path path = object_path(dir / "store", wrong);
  const auto written = write_object(path, wrong, chunk);
  ASSERT_FALSE(written);
  // The message names the temporary, not the final path: the content is checked before it could
  // appear under the object's real name.
  EXPECT_EQ(written.error().message,
            "backup object failed integrity check: " + path_to_lossy_utf8(temporary_object_path(path)));
  EXPECT_TRUE(files_below(dir / "store").empty());

  // A bare file name has an empty parent_path(), so there is no folder in which to create the
  // object.
  const auto no_parent = write_object(fs::path("object.zip"), wrong, chunk);
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().message, "object path has no parent");

  // A regular file stands where a parent folder is needed, so creating blocked/ab must fail. Only
  // the start of the message is compared, as the rest is the system's reason.
  test::write_file(dir / "blocked", "a file where the object folder should be");
  const auto blocked = write_object(dir / "blocked" / "ab" / "ab.zip", wrong, chunk);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message.starts_with("create object directory ")) << blocked.error().message;
}

// A chunk staged and committed, as a snapshot stores its chunks.
StoreOutcome store_and_commit(const fs::path& store, std::string_view digest, std::span<const std::uint8_t> chunk) {
  const StagedChunk staged = stage_chunk(store, digest, chunk).value();
  // The optional is empty when a sound object is already present; then there is nothing to flush
  // or commit, and only the outcome is returned.
  if (staged.staged) {
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(flush_staged_object(*staged.staged));
    EXPECT_TRUE(commit_staged_objects(store, std::span(&*staged.staged, 1)));
  }
  return staged.outcome;
}

TEST(ObjectStore, StoringAChunkWritesKeepsAndRepairs) {
  test::TempDir dir;
  const fs::path store = dir / "store";
  const auto chunk = sample_chunk();
  const std::string digest = sha256_hex(chunk).value();
  const fs::path path = object_path(store, digest);

  EXPECT_EQ(store_and_commit(store, digest, chunk), StoreOutcome::Written);
  const auto written_time = fs::last_write_time(path);
  EXPECT_EQ(store_and_commit(store, digest, chunk), StoreOutcome::AlreadyPresent);
  // An unchanged modification time shows that the second store left the file alone instead of
  // writing the same bytes again.
  EXPECT_EQ(fs::last_write_time(path), written_time);

  // A damaged object (here: truncated, then holding the wrong bytes) is
  // replaced by a verified copy instead of failing every later backup.
  for (const bool truncate : {true, false}) {
    SCOPED_TRACE(truncate);
    if (truncate) {
      // A zip archive keeps its directory at the end, so half a file cannot be read as an archive.
      // The other pass plants a readable archive with the wrong content, which only verification
      // can catch.
      fs::resize_file(path, fs::file_size(path) / 2);
    } else {
      plant_object(path, byte_vector("other bytes"));
    }
    EXPECT_EQ(store_and_commit(store, digest, chunk), StoreOutcome::Repaired);
    EXPECT_TRUE(verify_object(path, digest, chunk.size()));
    // Still a single file: a repair takes over the damaged object's place and leaves neither a
    // temporary nor the old copy beside it.
    EXPECT_EQ(files_below(store), std::vector<fs::path>{path});
  }
}

TEST(ObjectStore, StagedObjectsAppearOnlyWhenCommitted) {
  test::TempDir dir;
  const fs::path store = dir / "store";
  const auto chunk = sample_chunk();
  const auto other = byte_vector("a second chunk");
  const std::string digest = sha256_hex(chunk).value();
  const std::string other_digest = sha256_hex(other).value();
  // A damaged object already at the second digest's path is what makes staging that chunk report
  // Repaired instead of Written.
  plant_object(object_path(store, other_digest), byte_vector("damaged"));

  std::vector<StagedObject> staged;
  for (const auto& [bytes, name, outcome] :
       {std::tuple{chunk, digest, StoreOutcome::Written}, std::tuple{other, other_digest, StoreOutcome::Repaired}}) {
    StagedChunk result = stage_chunk(store, name, bytes).value();
    EXPECT_EQ(result.outcome, outcome);
    ASSERT_TRUE(result.staged);
    EXPECT_EQ(result.staged->temporary, temporary_object_path(object_path(store, name)));
    staged.push_back(*result.staged);
  }
  // Staging must not touch the final paths: the new object is still absent, and the damaged one is
  // still damaged.
  EXPECT_FALSE(fs::exists(object_path(store, digest)));
  EXPECT_FALSE(verify_object(object_path(store, other_digest), other_digest, other.size()));

  // Every object is flushed before the one commit call that covers them all, so no object gets its
  // final name before its data has been flushed.
  for (const auto& object : staged) ASSERT_TRUE(flush_staged_object(object));
  ASSERT_TRUE(commit_staged_objects(store, staged));
  EXPECT_TRUE(verify_object(object_path(store, digest), digest, chunk.size()));
  EXPECT_TRUE(verify_object(object_path(store, other_digest), other_digest, other.size()));
  EXPECT_EQ(files_below(store).size(), 2U);
  EXPECT_FALSE(stage_chunk(store, digest, chunk).value().staged);  // present and sound: nothing staged

  // A snapshot that fails discards what it staged.
  const auto third = byte_vector("a third chunk");
  const std::string third_digest = sha256_hex(third).value();
  // Copies the staged object out of the temporary result, which is gone by the end of this
  // statement.
  const StagedObject abandoned = *stage_chunk(store, third_digest, third).value().staged;
  discard_staged_objects(std::span(&abandoned, 1));
  // The two committed objects remain and the third chunk's temporary is gone.
  EXPECT_EQ(files_below(store).size(), 2U);
}

}  // namespace
}  // namespace ck

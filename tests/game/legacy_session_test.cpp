// Sessions of game versions that take no lock: the rule on its own with
// made-up looks at a world, and the look at real files.
#include "game/legacy_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;
using Change = LegacySessionDetector::Change;

// Builds a made-up look at a world from two small numbers. The stamp goes into byte 7 of the
// timestamp and the other number is the whole fingerprint, so a table row can change one without
// the other.
LegacyWorldState state(std::uint8_t stamp, std::uint64_t files) {
  LegacyWorldState s;
  s.timestamp[7] = stamp;
  s.files_fingerprint = files;
  return s;
}

// One call to observe and the answer it must give. Times are in seconds. Two neighbouring rows
// with the same files value mean that nothing was saved between them.
struct Look {
  std::uint64_t now;
  std::uint8_t stamp;
  std::uint64_t files;
  Change expected;
};

// The looks go in order to a single detector, so each expected answer depends on the rows before
// it. The name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
struct Scenario {
  const char* name;
  std::vector<Look> looks;
};

class LegacySessionRule : public ::testing::TestWithParam<Scenario> {};

TEST_P(LegacySessionRule, OpensOnANewTimestampAndEndsWhenIdle) {
  LegacySessionDetector detector(60);
  for (std::size_t i = 0; i < GetParam().looks.size(); ++i) {
    const Look& look = GetParam().looks[i];
    // EXPECT lets the remaining looks run after a mismatch, and the index tells which row of the
    // scenario failed.
    EXPECT_EQ(detector.observe(state(look.stamp, look.files), look.now), look.expected) << "look " << i;
  }
}

// The wait is counted from the last look that showed a change, not from the opening. In
// EachChangeRestartsTheWait the last change is seen at 120, so 179 is 59 s of quiet and 180 ends
// the session. A new timestamp inside a session gives None but restarts the wait too: seen at 50,
// it moves the end to 110.
INSTANTIATE_TEST_SUITE_P(Scenarios, LegacySessionRule,
                         ::testing::Values(
                             // The first look only learns the timestamp, even a fresh one.
                             Scenario{"FirstLookOnlyLearns", {{0, 1, 1, Change::None}, {100, 1, 1, Change::None}}},
                             // Changed files without a new timestamp are no session (a tool, a copy).
                             Scenario{"ChangesWithoutNewTimestampAreNoSession",
                                      {{0, 1, 1, Change::None}, {2, 1, 2, Change::None}, {200, 1, 3, Change::None}}},
                             Scenario{"EndsSixtySecondsAfterTheLastChange",
                                      {{0, 1, 1, Change::None},
                                       {2, 2, 2, Change::Opened},
                                       {30, 2, 3, Change::None},   // a region file saved
                                       {89, 2, 3, Change::None},   // 59 s of quiet
                                       {90, 2, 3, Change::Ended},  // 60 s
                                       {200, 2, 3, Change::None}}},
                             Scenario{"EachChangeRestartsTheWait",
                                      {{0, 1, 1, Change::None},
                                       {2, 2, 2, Change::Opened},
                                       {61, 2, 5, Change::None},
                                       {120, 2, 6, Change::None},
                                       {179, 2, 6, Change::None},
                                       {180, 2, 6, Change::Ended}}},
                             Scenario{"ReopenedDuringTheWaitStaysOneSession",
                                      {{0, 1, 1, Change::None},
                                       {2, 2, 2, Change::Opened},
                                       {50, 3, 3, Change::None},
                                       {100, 3, 3, Change::None},
                                       {110, 3, 3, Change::Ended}}},
                             Scenario{"ASecondSessionOpensAfterTheFirstEnded",
                                      {{0, 1, 1, Change::None},
                                       {2, 2, 2, Change::Opened},
                                       {62, 2, 2, Change::Ended},
                                       {70, 3, 4, Change::Opened},
                                       {130, 3, 4, Change::Ended}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same rule with a wait of 5 s. The session opens at 1, so 5 is only 4 s of quiet and 6 ends
// it. The fingerprint stays at 1 throughout, which shows that a new timestamp is enough to open a
// session.
TEST(LegacySessionRule, IdleTimeIsTheGivenOne) {
  LegacySessionDetector detector(5);
  EXPECT_EQ(detector.observe(state(1, 1), 0), Change::None);
  EXPECT_EQ(detector.observe(state(2, 1), 1), Change::Opened);
  EXPECT_TRUE(detector.in_session());
  EXPECT_EQ(detector.observe(state(2, 1), 5), Change::None);
  EXPECT_EQ(detector.observe(state(2, 1), 6), Change::Ended);
  EXPECT_FALSE(detector.in_session());
}

class LegacyWorldFiles : public ::testing::Test {
 protected:
  // Must stay declared before world_, whose initializer uses it.
  test::TempDir dir_;
  fs::path world_ = dir_ / "world";

  void SetUp() override {
    // The length is passed because the content starts with a zero byte; without it the string
    // would end there and be empty.
    test::write_file(world_ / "session.lock", std::string("\x00\x00\x01\x8b\xcf\xe5\x68\x00", 8));
    test::write_file(world_ / "level.dat", "level");
    test::write_file(world_ / "region" / "r.0.0.mca", "region");
    test::write_file(world_ / "DIM-1" / "region" / "r.0.0.mca", "nether");
    test::write_file(world_ / "DIM7" / "region" / "r.0.0.mca", "mod dimension");
    // Lies in the world but outside the set of watched files, for the negative check in the
    // fingerprint test.
    test::write_file(world_ / "data" / "villages.dat", "data");
  }

  // Moves a file's modification time, as the game's next save would.
  void touch(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3)); }
};

TEST_F(LegacyWorldFiles, OnlyAnEightByteLockIsATimestamp) {
  const auto read = read_legacy_world_state(world_);
  ASSERT_TRUE(read);
  // The bytes keep their order in the file: the third is 0x01 and the eighth 0x00.
  EXPECT_EQ(read->timestamp[2], 0x01);
  EXPECT_EQ(read->timestamp[7], 0x00);

  // Lengths of 3, 0 and 9 bytes: too short, empty, and one byte too long. None of them may be cut
  // or padded into a timestamp.
  for (const std::string content : {"\xE2\x98\x83", "", "123456789"}) {
    test::write_file(world_ / "session.lock", content);
    EXPECT_FALSE(read_legacy_world_state(world_)) << content.size() << " bytes";
  }
  // A missing lock gives the same empty result as one of the wrong length.
  fs::remove(world_ / "session.lock");
  EXPECT_FALSE(read_legacy_world_state(world_));
}

TEST_F(LegacyWorldFiles, FingerprintFollowsLockLevelAndRegionFiles) {
  const auto before = read_legacy_world_state(world_).value();
  touch(world_ / "data" / "villages.dat");  // not watched
  // Compares the whole state, so neither the timestamp nor the fingerprint may have moved.
  EXPECT_EQ(read_legacy_world_state(world_).value(), before);

  for (const char* changed :
       {"session.lock", "level.dat", "region/r.0.0.mca", "DIM-1/region/r.0.0.mca", "DIM7/region/r.0.0.mca"}) {
    // Read again on every pass, so each file has to change the fingerprint by itself and not
    // through the touch before it.
    const auto last = read_legacy_world_state(world_).value();
    // Content and size stay as they were; the modification time alone has to show in the
    // fingerprint.
    touch(world_ / changed);
    EXPECT_NE(read_legacy_world_state(world_).value().files_fingerprint, last.files_fingerprint) << changed;
  }
  const auto last = read_legacy_world_state(world_).value();
  // A region file that appears counts as a change even though the files already there are
  // untouched.
  test::write_file(world_ / "region" / "r.1.0.mca", "a new region");
  EXPECT_NE(read_legacy_world_state(world_).value().files_fingerprint, last.files_fingerprint);
}

}  // namespace
}  // namespace ck

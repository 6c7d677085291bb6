#include "monitor/monitor_lock.hpp"

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// The lock excludes a second holder (here a second open in this process, as
// it would a second process), says who holds it while held, and is free
// again once released.
TEST(MonitorLock, OneHolderAtATimeWhoSaysWhoItIs) {
  test::TempDir dir;
  const fs::path server = dir / "server";
  const fs::path game = dir / "game";
  fs::create_directories(server);
  fs::create_directories(game / "saves");
  const MonitorHolder first{4242, "cairnkeep-cli monitor", 1767100000};
  const MonitorHolder second{77, "cairnkeep", 1767100100};

  {
    // The same folder twice and a folder that does not exist: no conflict
    // with itself, nothing to lock there.
    auto held = MonitorLock::acquire({game, server, game, dir / "missing"}, first);
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_TRUE(held->problems().empty());
    EXPECT_EQ(monitor_lock_holder(server), first);
    EXPECT_EQ(monitor_lock_holder(game), first);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    const auto refused = MonitorLock::acquire({dir / "elsewhere", server}, second);
    ASSERT_FALSE(refused);
    const std::string expected =
        "another monitor already watches " + server.string() + ": process 4242 (cairnkeep-cli monitor, started ";
    EXPECT_EQ(refused.error().message.rfind(expected, 0), 0u) << refused.error().message;
    EXPECT_EQ(monitor_lock_holder(server), first) << "the refused one writes nothing";

    // A record that cannot be read still refuses, without a name.
    test::write_file(monitor_lock_path(game), "not a record");
    const auto unnamed = MonitorLock::acquire({game}, second);
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().message, "another monitor already watches " + game.string());
  }
  auto again = MonitorLock::acquire({server}, second);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(monitor_lock_holder(server), second);
  EXPECT_EQ(read_whole_file(monitor_lock_path(server)).value(),
            "{\n  \"pid\": 77,\n  \"program\": \"cairnkeep\",\n  \"started\": 1767100100\n}");
}

}  // namespace
}  // namespace ck

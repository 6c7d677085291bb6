/*
 * Runs a real child program, whose path the build supplies as a macro, and checks what
 * run_child_process reports: output, error lines, exit code and whether the child was stopped. The
 * tests that need a running child go through one helper, which gathers the error lines as they
 * arrive and turns a failed start into a test failure. The first argument picks what the child
 * does. The remaining tests cover a program that does not exist and the lookup through PATH.
 */
#include "platform/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/stop_flag.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

const std::filesystem::path kStandIn = path_from_utf8(CAIRNKEEP_CHILD_STAND_IN_PATH);

struct ChildRun {
  ChildOutcome outcome;
  std::vector<std::string> error_lines;
};

// The callback gets only a view of each line, so the line is copied into a string. A failed start
// is reported with EXPECT because ASSERT cannot be used in a function that returns a value; the
// caller then sees a default outcome.
ChildRun run(std::vector<std::string> arguments, const StopFlag* stop = nullptr) {
  ChildRun result;
  auto outcome = run_child_process(
      kStandIn, arguments, [&](std::string_view line) { result.error_lines.emplace_back(line); },
      [stop] { return stop_requested(stop); });
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().message);
  if (outcome) result.outcome = std::move(*outcome);
  return result;
}

// Arguments reach the program exactly as given: nothing is split, expanded,
// quoted away or taken for a redirection, as a shell would.
TEST(ChildProcess, ArgumentsArriveUnchanged) {
  const std::vector<std::string> arguments = {"echo",
                                              "plain",
                                              "two words",
                                              "",
                                              "quote \" inside",
                                              "trailing backslash\\",
                                              "back\\\\\"slashes",
                                              "$HOME `id` ; rm -rf * > out | x",
                                              "%PATH% ^& <in",
                                              "Мир Ωmega 世界"};
  const ChildRun got = run(arguments);
  std::string expected;
  // Starts at 1 because "echo" selects the mode and is not echoed. Each later argument gives one
  // line, so "plain" becomes "plain\n" and the empty argument a bare "\n"; a dropped empty
  // argument would show up here.
  for (std::size_t i = 1; i < arguments.size(); ++i) expected += arguments[i] + "\n";
  EXPECT_EQ(got.outcome.output, expected);
  EXPECT_EQ(got.outcome.exit_code, 3);
  EXPECT_FALSE(got.outcome.stopped);
  EXPECT_EQ(got.error_lines, (std::vector<std::string>{"first error line", "second error line"}));
}

// A child that fills both pipes is read on both at once and never blocks.
TEST(ChildProcess, BothPipesAreDrainedTogether) {
  // 100000 bytes exceed a usual pipe buffer, for example 64 KiB on Linux. A parent that emptied
  // one pipe before touching the other would leave the child blocked on a full one, and the test
  // would hang.
  const ChildRun got = run({"flood", "100000"});
  EXPECT_EQ(got.outcome.exit_code, 0);
  EXPECT_EQ(got.outcome.output, std::string(100000, 'x'));
  EXPECT_EQ(got.error_lines.size(), 100000u);
}

TEST(ChildProcess, AStopEndsTheChild) {
  StopFlag stop;
  // The request has to come from another thread because run() blocks this one until the child
  // ends. The delay gives the child time to print "sleeping", which is checked below.
  std::thread asker([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request();
  });
  const auto started = std::chrono::steady_clock::now();
  const ChildRun got = run({"sleep"}, &stop);
  // Joined before stop goes out of scope, since the thread holds a reference to it.
  asker.join();
  EXPECT_TRUE(got.outcome.stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(got.error_lines, (std::vector<std::string>{"sleeping"}));
}

TEST(ChildProcess, AMissingProgramIsAnErrorNamingIt) {
  test::TempDir dir;
  const auto missing = dir / "no-such-program";
  const auto outcome = run_child_process(missing, std::vector<std::string>{}, {});
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().message.find("could not start "), std::string::npos) << outcome.error().message;
  EXPECT_NE(outcome.error().message.find(path_to_lossy_utf8(missing)), std::string::npos) << outcome.error().message;
}

TEST(ChildProcess, ProgramsAreFoundOnThePath) {
  test::ScopedEnvironment environment;
  const std::filesystem::path folder = kStandIn.parent_path();
  // The first PATH entry does not exist, so the search has to carry on to the second one to find
  // the program.
  const std::string separator = os_family() == OsFamily::Windows ? ";" : ":";
  environment.set("PATH", path_from_utf8("/no/such/folder" + separator + path_to_lossy_utf8(folder)));
  const auto found = find_program_on_path("child_stand_in");
  ASSERT_TRUE(found);
  // Both sides are canonicalised so that a link or another spelling of the folder does not count
  // as a difference.
  EXPECT_EQ(std::filesystem::weakly_canonical(*found), std::filesystem::weakly_canonical(kStandIn));
  EXPECT_FALSE(find_program_on_path("no-such-program-here"));
}

}  // namespace
}  // namespace ck

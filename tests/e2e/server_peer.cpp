// A running dedicated server for the end-to-end tests, as one program: the
// server's stand-in (tests/support/ServerStandIn.java: holds the world's
// session.lock and keeps saving the world) and the test remote console
// (tests/support/rcon_test_server.hpp), whose save-off, save-all flush and
// save-on steer the stand-in's saving as the real server's would.
//
// Prints "port N" once the world is held and the console listens, then one
// line for each command the console receives ("command save-off"), and ends
// (letting the world go) when its standard input closes.
//
// Usage: cairnkeep_server_peer WORLD_FOLDER PASSWORD
#include <cstdio>
#include <mutex>
#include <string>

#include "tests/support/posix/java_child.hpp"
#include "tests/support/rcon_test_server.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cairnkeep_server_peer WORLD_FOLDER PASSWORD\n");
    return 2;
  }
  if (const auto reason = ck::test::JavaChild::unavailable_reason(); !reason.empty()) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 77;
  }
  ck::test::JavaChild stand_in;
  if (!stand_in.start("ServerStandIn", {argv[1]}) || stand_in.read_line() != "locked") {
    std::fprintf(stderr, "the server's stand-in could not hold %s\n", argv[1]);
    return 1;
  }
  std::mutex mutex;
  ck::test::RconTestServer rcon(argv[2]);
  rcon.set_responder([&](const std::string& command) {
    const std::lock_guard lock(mutex);  // one console connection at a time steers the stand-in
    const std::string step = command == "save-off"         ? "pause"
                             : command == "save-all flush" ? "flush"
                             : command == "save-on"        ? "resume"
                                                           : "";
    if (!step.empty()) {
      stand_in.write_line(step);
      (void)stand_in.read_line();
    }
    std::printf("command %s\n", command.c_str());
    std::fflush(stdout);
    return ck::test::RconTestServer::default_reply(command);
  });
  std::printf("port %u\n", static_cast<unsigned>(rcon.port()));
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
  }
  return 0;
}

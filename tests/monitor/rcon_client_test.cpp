// The remote-console client against the test server on the loopback address.
#include "monitor/rcon_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/rcon_test_server.hpp"

namespace ck {
namespace {

using namespace std::chrono_literals;
using Behaviour = test::RconTestServer::Behaviour;

// The port comes from the running server, so the server has to exist before its endpoint is built.
RconEndpoint endpoint_of(const test::RconTestServer& server, std::string password = "hunter2") {
  return RconEndpoint{"127.0.0.1", server.port(), std::move(password)};
}

// The second value bounds the wait for an answer: the time-out test sets it to 300ms and expects
// "within 0.3 s" in the message.
constexpr RconTimeouts kQuick{2000ms, 2000ms};

TEST(RconPacket, FramesAsTheServerDoes) {
  // The length counts what follows it, not its own four bytes: 4 for the id, 4 for the type, 4 for
  // "list" and 2 closing zeros make 14. Numbers go lowest byte first.
  const std::vector<std::uint8_t> expected = {14, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 'l', 'i', 's', 't', 0, 0};
  EXPECT_EQ(encode_rcon_packet({7, kRconCommand, "list"}), expected);

  RconPacketReader reader;
  // A packet that arrives one byte at a time, then two in one piece.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    reader.add(std::span(expected).subspan(i, 1));
    // An unfinished packet is a success holding nothing, not an error, so value() works here and
    // what it returns tests false.
    ASSERT_FALSE(reader.next().value());
  }
  reader.add(std::span(expected).last(1));
  auto twice = encode_rcon_packet({-1, kRconLoginReply, ""});
  const auto second = encode_rcon_packet({8, kRconCommandReply, "ok"});
  twice.insert(twice.end(), second.begin(), second.end());
  reader.add(twice);
  // All three packets are waiting by now. Each call to next() takes one, in order of arrival, even
  // though the first was complete before the others were added.
  EXPECT_EQ(reader.next().value(), (RconPacket{7, kRconCommand, "list"}));
  EXPECT_EQ(reader.next().value(), (RconPacket{-1, kRconLoginReply, ""}));
  EXPECT_EQ(reader.next().value(), (RconPacket{8, kRconCommandReply, "ok"}));
  EXPECT_FALSE(reader.next().value());
}

TEST(RconPacket, ImpossibleLengthIsMalformed) {
  // An empty body still needs 10 bytes for id, type and two zeros, so 9 is one too short. The last
  // value is one above the upper limit.
  for (const std::int32_t length : {9, -5, RconPacketReader::kMaxLength + 1}) {
    RconPacketReader reader;
    // Going through the unsigned type keeps the bit pattern for the shifts: -5 becomes 0xFFFFFFFB
    // and is sent as FB FF FF FF.
    const auto bits = static_cast<std::uint32_t>(length);
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                    static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    // Only the length is handed over, so the reader has to refuse it at once instead of waiting
    // for a body.
    reader.add(header);
    const auto next = reader.next();
    ASSERT_FALSE(next) << length;
    EXPECT_EQ(next.error().message, fmt::format("malformed packet (length {})", length));
  }
}

TEST(RconClient, LogsInAndRunsCommandsInOrder) {
  test::RconTestServer server("hunter2");
  auto client = RconClient::connect(endpoint_of(server), kQuick);
  ASSERT_TRUE(client) << client.error().message;
  EXPECT_EQ(client->command("save-off").value(), "Automatic saving is now disabled");
  // The two messages of this reply come back joined with nothing between them.
  EXPECT_EQ(client->command("save-all flush").value(), "Saving the game (this may take a moment!)Saved the game");
  EXPECT_EQ(client->command("save-on").value(), "Automatic saving is now enabled");
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"save-off", "save-all flush", "save-on"}));
  EXPECT_EQ(server.protocol_violations(), 0);
}

TEST(RconClient, JoinsRepliesSplitAcrossPackets) {
  for (const auto behaviour : {Behaviour::Answer, Behaviour::SplitWrites}) {
    test::RconTestServer server("pw", behaviour);
    std::string long_reply;
    // The size is tested before each append. Names 0 to 999 give 9890 characters and ten more of
    // 11 each bring the text to exactly 10000.
    for (int i = 0; long_reply.size() < 10000; ++i) long_reply += fmt::format("player{} ", i);
    // With both packets full, no shorter one shows where the reply ends, so the client can't rely
    // on a short packet to stop reading.
    const std::string exact(2 * kRconReplyChunk, 'x');  // ends exactly on a packet's limit
    server.set_responder([&](const std::string& command) {
      if (command == "list") return long_reply;
      if (command == "exact") return exact;
      return std::string("short");
    });
    auto client = RconClient::connect(endpoint_of(server, "pw"), kQuick);
    ASSERT_TRUE(client) << client.error().message;
    EXPECT_EQ(client->command("list").value(), long_reply);
    EXPECT_EQ(client->command("exact").value(), exact);
    // The end marker's answer is not mistaken for the next reply.
    EXPECT_EQ(client->command("next").value(), "short");
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"list", "exact", "next"}));
    EXPECT_EQ(server.protocol_violations(), 0);
  }
}

TEST(RconClient, WrongPasswordIsRefused) {
  // Answer gets a wrong password to check, while RefuseLogin turns down the right one. Both must
  // end in the same message.
  for (const auto behaviour : {Behaviour::Answer, Behaviour::RefuseLogin}) {
    test::RconTestServer server("right", behaviour);
    const auto client =
        RconClient::connect(endpoint_of(server, behaviour == Behaviour::Answer ? "wrong" : "right"), kQuick);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().message, fmt::format("RCON at 127.0.0.1:{} refused the password", server.port()));
    EXPECT_TRUE(server.commands().empty());
  }
}

TEST(RconClient, ServerThatNeverAnswersTimesOut) {
  test::RconTestServer server("pw", Behaviour::NeverAnswer);
  const auto started = std::chrono::steady_clock::now();
  // The answer limit is cut to 300ms to keep the test short.
  const auto client = RconClient::connect(endpoint_of(server, "pw"), RconTimeouts{2000ms, 300ms});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message,
            fmt::format("RCON at 127.0.0.1:{} did not answer \"login\" within 0.3 s", server.port()));
  // The bound is well above both limits together (2.3 s), so a slow machine passes but a hang does
  // not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(RconClient, CommandThatIsNeverAnsweredTimesOutAndCloses) {
  test::RconTestServer server("pw");
  server.set_responder([](const std::string& command) {
    // The answer comes about 500ms after the client's 100ms limit for this command has run out.
    if (command == "save-all flush") std::this_thread::sleep_for(600ms);
    return test::RconTestServer::default_reply(command);
  });
  auto client = RconClient::connect(endpoint_of(server, "pw"), kQuick);
  ASSERT_TRUE(client) << client.error().message;
  // The limit given here replaces the 2000ms of kQuick for this one command.
  const auto slow = client->command("save-all flush", 100ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message,
            fmt::format("RCON at 127.0.0.1:{} did not answer \"save-all flush\" within 0.1 s", server.port()));
  // A late answer could be taken for the reply to the next command, so after a time-out the
  // connection is given up and later commands fail.
  const auto after = client->command("save-on");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message, fmt::format("RCON at 127.0.0.1:{} closed the connection", server.port()));
}

TEST(RconClient, RefusedConnectionSaysSo) {
  std::uint16_t port = 0;
  {
    auto listener = TcpListener::listen_on_loopback();
    ASSERT_TRUE(listener) << listener.error().message;
    port = listener->port();
  }  // closed: nobody listens there now
  const auto client = RconClient::connect({"127.0.0.1", port, "pw"}, kQuick);
  ASSERT_FALSE(client);
  // Only the start is compared, because the reason after it can differ between systems. The size
  // check below makes sure that some reason follows.
  const std::string prefix = fmt::format("cannot connect to RCON at 127.0.0.1:{}: ", port);
  EXPECT_EQ(client.error().message.substr(0, prefix.size()), prefix) << client.error().message;
  EXPECT_GT(client.error().message.size(), prefix.size());
}

}  // namespace
}  // namespace ck

/*
 * Plays the server side of RCON for tests, with a listening thread that hands each accepted
 * connection to its own thread. Each of those gathers received bytes, cuts requests off the front,
 * and answers by login state and behaviour. The command list and the responder are shared between
 * threads under one mutex, while the stop flag and counters are atomic. Waits for connections and
 * for data last 50 ms at a time, so that the loops notice the stop flag.
 */
#include "tests/support/rcon_test_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace ck::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunk = 4096;

// Writes the lowest byte first whatever the host's byte order; going through unsigned keeps the
// shifts well defined for negative ids, so -1 becomes four FF bytes.
void append_le32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  out.push_back(static_cast<std::uint8_t>((bits >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>((bits >> 16) & 0xFF));
  out.push_back(static_cast<std::uint8_t>((bits >> 24) & 0xFF));
}

// The caller must make sure that four bytes exist from `at` on, because nothing is checked here.
std::int32_t read_le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                   std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24);
}

struct Request {
  std::int32_t id;
  std::int32_t type;
  std::string body;
};

// Takes one whole request off the front of `pending`, if there is one.
std::optional<Request> take_request(std::vector<std::uint8_t>& pending) {
  if (pending.size() < 4) return std::nullopt;
  const std::int32_t length = read_le32(pending, 0);
  // The length field does not count itself, hence the extra 4. The smallest length is 10: id, type
  // and two NULs, so an empty body takes 14 bytes in all. An incomplete request stays in `pending`
  // until more bytes arrive.
  if (length < 10 || pending.size() < static_cast<std::size_t>(length) + 4) return std::nullopt;
  Request request{read_le32(pending, 4), read_le32(pending, 8), {}};
  // Body: from offset 12 to its NUL.
  for (std::size_t i = 12; i < static_cast<std::size_t>(length) + 4 && pending[i] != 0; ++i) {
    request.body.push_back(static_cast<char>(pending[i]));
  }
  pending.erase(pending.begin(), pending.begin() + length + 4);
  return request;
}

}  // namespace

RconTestServer::RconTestServer(std::string password, Behaviour behaviour)
    : password_(std::move(password)), behaviour_(behaviour), responder_(default_reply) {
  auto listener = TcpListener::listen_on_loopback();
  if (!listener) {
    ADD_FAILURE() << "test RCON server cannot listen: " << listener.error().message;
    return;
  }
  listener_ = std::move(*listener);
  port_ = listener_.port();
  // Started last, when the listener and port are in place, since the thread uses the listener at
  // once.
  thread_ = std::thread([this] { serve(); });
}

RconTestServer::~RconTestServer() {
  stopping_ = true;
  // There is no thread to join when listening failed in the constructor.
  if (thread_.joinable()) thread_.join();
}

void RconTestServer::set_responder(std::function<std::string(const std::string&)> responder) {
  const std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<std::string> RconTestServer::commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}

std::string RconTestServer::default_reply(const std::string& command) {
  if (command == "save-off") return "Automatic saving is now disabled";
  if (command == "save-on") return "Automatic saving is now enabled";
  if (command == "save-all flush") return "Saving the game (this may take a moment!)Saved the game";
  return "Unknown command";
}

void RconTestServer::serve() {
  while (!stopping_) {
    auto accepted = listener_.accept(50ms);
    if (!accepted) {
      ADD_FAILURE() << "test RCON server: " << accepted.error().message;
      return;
    }
    // No client came within the 50 ms, so go round and look at the stop flag again.
    if (!*accepted) continue;
    ++connections_;
    connection_threads_.emplace_back(
        [this, connection = std::move(**accepted)]() mutable { serve_connection(connection); });
  }
  for (auto& thread : connection_threads_) thread.join();
}

void RconTestServer::serve_connection(TcpConnection& connection) {
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> buffer(2048);
  bool logged_in = false;
  while (!stopping_) {
    auto received = connection.receive(buffer, 50ms);
    if (!received || (*received && **received == 0)) return;  // error or closed by the client
    if (!*received) continue;
    // TCP keeps no message borders: a request may come in several pieces, so bytes collect here
    // across receives.
    pending.insert(pending.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(**received));
    auto request = take_request(pending);
    if (!request) continue;
    // Leftover bytes count even when they are only part of a further request.
    if (!pending.empty()) ++violations_;  // a second request before the first was answered
    if (behaviour_ == Behaviour::NeverAnswer) continue;

    if (request->type == 3) {
      // Each login attempt sets the state anew, so a wrong password after a good one logs the
      // connection out.
      logged_in = behaviour_ != Behaviour::RefuseLogin && request->body == password_;
      send_packet(connection, logged_in ? request->id : -1, 2, "");
    } else if (request->type == 2) {
      if (!logged_in) {
        send_packet(connection, -1, 2, "");
        continue;
      }
      // The responder is copied under the lock but called outside it, so one that waits does not
      // block commands(), set_responder() or other connections. The command is recorded before the
      // call, so a test can see it while the reply is still pending.
      std::function<std::string(const std::string&)> responder;
      {
        const std::lock_guard lock(mutex_);
        commands_.push_back(request->body);
        responder = responder_;
      }
      const std::string reply = responder(request->body);
      std::size_t at = 0;
      // The body runs at least once, so an empty reply still sends one packet. A reply of 5000
      // bytes goes out as 4096 and 904; one of exactly 4096 bytes is a single packet.
      do {
        send_packet(connection, request->id, 0, reply.substr(at, kChunk));
        at += kChunk;
      } while (at < reply.size());
    } else {
      char text[40];
      std::snprintf(text, sizeof text, "Unknown request %x", static_cast<unsigned>(request->type));
      send_packet(connection, request->id, 0, text);
    }
  }
}

void RconTestServer::send_packet(TcpConnection& connection, std::int32_t id, std::int32_t type,
                                 const std::string& body) {
  std::vector<std::uint8_t> bytes;
  // The 10 covers the id, the type and the two closing NULs, but not the length field itself.
  append_le32(bytes, static_cast<std::int32_t>(body.size() + 10));
  append_le32(bytes, id);
  append_le32(bytes, type);
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.push_back(0);
  bytes.push_back(0);
  if (behaviour_ != Behaviour::SplitWrites) {
    (void)connection.send_all(bytes, 5s);
    return;
  }
  // Pieces of 7 bytes at the start, so that the length field and the header
  // arrive in parts, then larger ones through the body.
  for (std::size_t at = 0, size = 0; at < bytes.size(); at += size) {
    // A full chunk makes 4110 bytes: four pieces of 7, then 1500, 1500 and 1082.
    size = std::min<std::size_t>(at < 28 ? 7 : 1500, bytes.size() - at);
    if (!connection.send_all(std::span<const std::uint8_t>(bytes.data() + at, size), 5s)) return;
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace ck::test

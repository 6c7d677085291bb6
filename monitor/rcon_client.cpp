/*
 * Logs in to a remote console and runs commands over one connection, matching replies to requests
 * by id. connect and command both go through send and receive, and receive feeds socket bytes to
 * the packet reader until a whole packet comes out. Ids come from one counter: login takes 1, the
 * first command 2, and an end marker uses up the next. Failures in send and receive pass through
 * broken, which closes the connection, so a later command fails at once.
 */
#include "monitor/rcon_client.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStopLook = std::chrono::milliseconds(50);

std::string seconds_text(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  // Whole seconds print without a fraction: 10000 ms gives "10", 1500 ms gives "1.5".
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  return fmt::format("{:.1f}", static_cast<double>(ms) / 1000.0);
}

}  // namespace

std::string rcon_address_text(const RconEndpoint& endpoint) {
  if (endpoint.host.find(':') != std::string::npos) return fmt::format("[{}]:{}", endpoint.host, endpoint.port);
  return fmt::format("{}:{}", endpoint.host, endpoint.port);
}

RconClient::RconClient(TcpConnection connection, std::string address, RconTimeouts timeouts, const StopFlag* stop)
    : connection_(std::move(connection)), address_(std::move(address)), timeouts_(timeouts), stop_(stop) {}

Result<RconClient> RconClient::connect(const RconEndpoint& endpoint, const RconTimeouts& timeouts,
                                       const StopFlag* stop) {
  const std::string address = rcon_address_text(endpoint);
  auto connection = TcpConnection::connect(endpoint.host, endpoint.port, timeouts.connect, stop);
  // The stop is looked at first, so that an attempt cut short by it reports the stop rather than a
  // connection error.
  if (!connection && stop_requested(stop)) return fail(std::string(kStoppedMessage));
  if (!connection) return fail("cannot connect to RCON at {}: {}", address, connection.error().message);
  RconClient client(std::move(*connection), address, timeouts, stop);

  const std::int32_t id = client.next_id_++;
  CK_TRY(client.send({id, kRconLogin, endpoint.password}));
  while (true) {
    const RconPacket reply = CK_TRY(client.receive("login", timeouts.reply));
    // Some servers send an empty command reply before the login's answer.
    if (reply.type != kRconLoginReply) continue;
    if (reply.id == id) return client;
    if (reply.id == kRconLoginRefused) return client.broken(fmt::format("RCON at {} refused the password", address));
  }
}

Result<std::string> RconClient::command(std::string_view text) {
  return command(text, timeouts_.reply);
}

Result<std::string> RconClient::command(std::string_view text, std::chrono::milliseconds reply_timeout) {
  if (!connection_.is_open()) return fail("RCON at {} closed the connection", address_);
  const std::int32_t id = next_id_++;
  CK_TRY(send({id, kRconCommand, std::string(text)}));

  std::string reply;
  std::int32_t end_marker = 0;  // 0 until an end marker has been sent
  while (true) {
    const RconPacket packet = CK_TRY(receive(text, reply_timeout));
    // For a 5000-byte reply to command 2, the first 4096 bytes cause marker 3 to be sent, the
    // other 904 are appended, and the answer to 3 returns the whole.
    if (end_marker != 0 && packet.id == end_marker) return reply;
    if (packet.id != id) continue;  // an answer to nothing we are waiting for
    reply += packet.body;
    // Once a marker is out, even a short chunk doesn't end the reply: the marker's own answer must
    // be read before the next request may be sent.
    if (end_marker != 0) continue;
    if (packet.body.size() < kRconReplyChunk) return reply;
    // A full chunk: more may follow, or the reply ended on the limit. The
    // server has read our command and answers in order, so the answer to
    // an empty request comes after the last chunk.
    end_marker = next_id_++;
    CK_TRY(send({end_marker, kRconCommandReply, ""}));
  }
}

Status RconClient::send(const RconPacket& packet) {
  const auto bytes = encode_rcon_packet(packet);
  if (auto sent = connection_.send_all(bytes, timeouts_.reply); !sent) {
    return broken(fmt::format("RCON at {}: {}", address_, sent.error().message));
  }
  return ok();
}

Result<RconPacket> RconClient::receive(std::string_view what, std::chrono::milliseconds timeout) {
  // One deadline covers the whole packet, however many reads it takes; a reply of several packets
  // gets a fresh one for each.
  const auto deadline = Clock::now() + timeout;
  std::array<std::uint8_t, 8192> buffer{};
  while (true) {
    // Packets already buffered are handed out before the stop flag or the socket is looked at, as
    // one read may have brought several.
    auto packet = reader_.next();
    if (!packet) return broken(fmt::format("RCON at {}: {}", address_, packet.error().message));
    if (*packet) return std::move(**packet);

    if (stop_requested(stop_)) return broken(std::string(kStoppedMessage));
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A deadline already past still allows one read with no wait, which picks up bytes that have
    // arrived.
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    // With a stop flag, a 10 s wait becomes slices of at most 50 ms; without one, the read may
    // take all the time left.
    if (stop_ != nullptr) left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(kStopLook));
    auto received = connection_.receive(buffer, left);
    if (!received) return broken(fmt::format("RCON at {}: {}", address_, received.error().message));
    if (!*received) {
      if (Clock::now() < deadline) continue;  // a slice ran out, not the wait
      return broken(fmt::format("RCON at {} did not answer \"{}\" within {} s", address_, what, seconds_text(timeout)));
    }
    if (**received == 0) return broken(fmt::format("RCON at {} closed the connection", address_));
    reader_.add(std::span<const std::uint8_t>(buffer.data(), **received));
  }
}

std::unexpected<Error> RconClient::broken(std::string message) {
  // Closing matters after a time-out: a late answer can't then turn up in the middle of a later
  // exchange.
  connection_.close();
  return fail(std::move(message));
}

}  // namespace ck

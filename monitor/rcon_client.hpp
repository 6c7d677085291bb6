// RconClient: a logged-in connection to a game server's remote console.
//
// Speaks the way Minecraft's server listens: one request at a time, the
// next one only after the whole reply of the last has arrived (the server
// reads one packet per read and drops a connection that sends more). A reply
// longer than one packet comes as several packets of 4096 body bytes, the
// last one shorter; when a reply ends exactly on a packet's limit, an empty
// follow-up request with another id marks its end (the server answers
// requests in order).
//
// Nothing waits without a limit: connecting is bounded by `connect`, every
// packet of a reply by `reply` (or the time-out given to that command). A
// client given a stop flag also looks at it at least every 50 ms while it
// waits, and fails with kStoppedMessage ("stopped on request") once it is
// set: a server that never answers holds nobody up.
// Errors name the console's address and say what happened:
//   "cannot connect to RCON at {}: {}"            (refused, unreachable, timed out)
//   "RCON at {} refused the password"
//   "RCON at {} did not answer \"{}\" within {} s"
//   "RCON at {} closed the connection" / "RCON at {}: {}" (malformed packet, socket error)
// After any error the client is closed; a new one must connect again.
//
// Used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "monitor/rcon_packet.hpp"
#include "platform/tcp_socket.hpp"

namespace ck {

struct RconEndpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 25575;
  std::string password;
};

struct RconTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds reply{10000};
};

class RconClient {
 public:
  // Connects and logs in.
  [[nodiscard]] static Result<RconClient> connect(const RconEndpoint& endpoint, const RconTimeouts& timeouts,
                                                  const StopFlag* stop = nullptr);

  // Runs a command and returns its whole reply (the server's text, UTF-8).
  [[nodiscard]] Result<std::string> command(std::string_view text);
  // The same with its own time-out for each reply packet (for commands that
  // take long on the server, such as saving a large world).
  [[nodiscard]] Result<std::string> command(std::string_view text, std::chrono::milliseconds reply_timeout);

  // False once an error has closed the connection.
  [[nodiscard]] bool is_open() const { return connection_.is_open(); }

  // The stop flag the client's waits look at from now on (null: none).
  void set_stop(const StopFlag* stop) { stop_ = stop; }

  // "host:port", as the messages name it.
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  RconClient(TcpConnection connection, std::string address, RconTimeouts timeouts, const StopFlag* stop);
  [[nodiscard]] Status send(const RconPacket& packet);
  // The next packet, waiting at most `timeout` for it; `what` names the
  // request in the time-out message.
  [[nodiscard]] Result<RconPacket> receive(std::string_view what, std::chrono::milliseconds timeout);
  [[nodiscard]] std::unexpected<Error> broken(std::string message);

  TcpConnection connection_;
  RconPacketReader reader_;
  std::string address_;
  RconTimeouts timeouts_;
  const StopFlag* stop_ = nullptr;
  std::int32_t next_id_ = 1;
};

// The address text of messages: "127.0.0.1:25575", "[::1]:25575".
[[nodiscard]] std::string rcon_address_text(const RconEndpoint& endpoint);

}  // namespace ck

// RconTestServer: a remote console on the loopback address that answers as
// a Minecraft server does, for tests of the client and of backups while a
// server runs.
//
// It frames packets with its own code (not the client's), answers a login
// with type 2 and the request's id (or -1 for a wrong password), a command
// with type 0 and the request's id in chunks of 4096 body bytes, any other
// type with "Unknown request <hex type>", a command before a login with -1.
// Like the real server it reads one request at a time and treats a second
// request that arrives before the first is answered as a protocol
// violation (the real server drops such a connection). It records every
// command of a logged-in client, in order.
//
// Behaviours: answer normally; refuse every password; never answer
// anything; split every reply packet into small writes with pauses between
// them. A responder may give a command's reply text (and may wait inside,
// to play a slow save).
//
// Serves each connection on a thread of its own, as the real server does (a
// command that hangs one connection does not hold another); the accessors
// are thread-safe. Stops and joins in its destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.hpp"

namespace ck::test {

class RconTestServer {
 public:
  enum class Behaviour { Answer, RefuseLogin, NeverAnswer, SplitWrites };

  explicit RconTestServer(std::string password, Behaviour behaviour = Behaviour::Answer);
  ~RconTestServer();
  RconTestServer(const RconTestServer&) = delete;
  RconTestServer& operator=(const RconTestServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // The reply to a command; the default gives the real server's texts for
  // save-off, save-all flush and save-on, and "Unknown command" otherwise.
  // Called on the server's thread.
  void set_responder(std::function<std::string(const std::string& command)> responder);

  [[nodiscard]] std::vector<std::string> commands() const;
  [[nodiscard]] int connections() const { return connections_.load(); }
  [[nodiscard]] int protocol_violations() const { return violations_.load(); }

  // The real server's replies.
  static std::string default_reply(const std::string& command);

 private:
  void serve();
  void serve_connection(TcpConnection& connection);
  void send_packet(TcpConnection& connection, std::int32_t id, std::int32_t type, const std::string& body);

  std::string password_;
  Behaviour behaviour_;
  TcpListener listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> violations_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::function<std::string(const std::string&)> responder_;
  std::vector<std::thread> connection_threads_;  // touched by thread_ only
  std::thread thread_;
};

}  // namespace ck::test

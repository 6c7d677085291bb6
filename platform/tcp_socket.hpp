// TCP sockets with a time limit on every wait: a client connection (for the
// game server's remote console) and a loopback listener (for tests that play
// the server's part).
//
// Every call that waits takes a time-out; none blocks longer. A wait that
// runs out is not an error: receive and accept say so with an empty value,
// send_all and connect fail with "timed out after {} ms". Other failures
// carry the operating system's own text. A connect given a stop flag looks
// at it every 50 ms and fails with kStoppedMessage once it is set (receive
// and send_all are short waits their callers slice themselves).
//
// POSIX: non-blocking sockets, poll(), send with MSG_NOSIGNAL (a closed peer
// is an error, never a SIGPIPE). Windows: Winsock 2 (started once per
// process, never stopped), non-blocking sockets and select(), which, unlike
// WSAPoll, reports a refused connect.
//
// A TcpConnection or TcpListener is used by one thread at a time; it may be
// moved between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/stop_flag.hpp"

namespace ck {

class TcpConnection {
 public:
  // Connects to `host` (a numeric IPv4 or IPv6 address or a host name) at
  // `port`, trying each address the name resolves to until one accepts, all
  // within `timeout`.
  [[nodiscard]] static Result<TcpConnection> connect(std::string_view host, std::uint16_t port,
                                                     std::chrono::milliseconds timeout, const StopFlag* stop = nullptr);

  TcpConnection() = default;
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  // Sends every byte, waiting at most `timeout` in all.
  [[nodiscard]] Status send_all(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

  // Waits at most `timeout` for bytes and returns how many arrived (at
  // least 1); 0 when the peer closed the connection; nothing when the time
  // ran out.
  [[nodiscard]] Result<std::optional<std::size_t>> receive(std::span<std::uint8_t> buffer,
                                                           std::chrono::milliseconds timeout);

  [[nodiscard]] bool is_open() const { return handle_ != kNone; }
  void close();

 private:
  friend class TcpListener;
  static constexpr std::intptr_t kNone = -1;
  explicit TcpConnection(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kNone;
};

class TcpListener {
 public:
  // Listens on 127.0.0.1 at `port` (0: a free port the system picks).
  [[nodiscard]] static Result<TcpListener> listen_on_loopback(std::uint16_t port = 0);

  TcpListener() = default;
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // Waits at most `timeout` for a client; nothing when none came.
  [[nodiscard]] Result<std::optional<TcpConnection>> accept(std::chrono::milliseconds timeout);

  void close();

 private:
  static constexpr std::intptr_t kNone = -1;
  TcpListener(std::intptr_t handle, std::uint16_t port) : handle_(handle), port_(port) {}
  std::intptr_t handle_ = kNone;
  std::uint16_t port_ = 0;
};

}  // namespace ck

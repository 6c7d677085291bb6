// TCP sockets on POSIX: non-blocking descriptors and poll() with a deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/tcp_socket.hpp"

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int error) {
  return std::strerror(error);
}

int fd_of(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
int remaining_ms(Clock::time_point deadline) {
  // Rounds up, so 0.4 ms left becomes 1; rounding down would make poll return at once and report a
  // timeout early.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  // The cap keeps the value within int.
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// Waits for `events` on `fd` until the deadline: 1 ready, 0 timed out,
// -1 failed (errno set).
int wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, remaining_ms(deadline));
    // The time left is worked out anew on each pass, so interruptions do not stretch the wait.
    if (ready < 0 && errno == EINTR) continue;
    return ready;
  }
}

// Upper bound on one slice, and so roughly on how late a stop is noticed.
constexpr auto kStopLook = std::chrono::milliseconds(50);

// wait_for in slices, looking at `stop` between them: -2 once it is set.
int wait_for(int fd, short events, Clock::time_point deadline, const StopFlag* stop) {
  if (stop == nullptr) return wait_for(fd, events, deadline);
  while (true) {
    if (stop->is_set()) return -2;
    const auto now = Clock::now();
    const int ready = wait_for(fd, events, std::min(deadline, now + kStopLook));
    // An empty slice ends the wait only at the deadline: with 120 ms to go, the slices are about
    // 50, 50 and 20 ms.
    if (ready != 0 || Clock::now() >= deadline) return ready;
  }
}

std::unexpected<Error> timed_out(std::chrono::milliseconds timeout) {
  return fail("timed out after {} ms", timeout.count());
}

int new_socket(int family) {
  // Non-blocking, so that calls return EAGAIN and the waiting happens in poll under a deadline.
  // Close-on-exec keeps child processes from inheriting the socket.
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

}  // namespace

Result<TcpConnection> TcpConnection::connect(std::string_view host, std::uint16_t port,
                                             std::chrono::milliseconds timeout, const StopFlag* stop) {
  // One deadline for all addresses: time spent on the first is not given back to the next.
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as digits, so no service name is looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const std::string host_text(host);
  const std::string port_text = std::to_string(port);
  if (const int error = ::getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &addresses); error != 0) {
    return fail(std::string(::gai_strerror(error)));
  }
  std::string last_error = "no address";
  // Tries each address in turn and keeps the latest error for the case that none works. A timeout
  // or a stop ends the whole attempt instead of moving on.
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    const int fd = new_socket(address->ai_family);
    if (fd < 0) {
      last_error = errno_text(errno);
      continue;
    }
    int error = 0;
    if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
      error = errno;
      // The usual answer of a non-blocking socket: the handshake goes on in the background, and
      // the socket turns writable once it has succeeded or failed.
      if (error == EINPROGRESS) {
        const int ready = wait_for(fd, POLLOUT, deadline, stop);
        if (ready == 0 || ready == -2) {
          ::close(fd);
          ::freeaddrinfo(addresses);
          if (ready == -2) return fail(std::string(kStoppedMessage));
          return timed_out(timeout);
        }
        socklen_t length = sizeof error;
        if (ready < 0) {
          // poll itself failed, so its errno is the reason. Otherwise SO_ERROR below replaces
          // EINPROGRESS with the real outcome, 0 if connected.
          error = errno;
        } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
          error = errno;
        }
      }
    }
    if (error == 0) {
      // Small messages go out at once instead of waiting to be merged. The result is ignored,
      // because the connection works without it.
      const int on = 1;
      (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::freeaddrinfo(addresses);
      return TcpConnection(fd);
    }
    last_error = errno_text(error);
    ::close(fd);
  }
  ::freeaddrinfo(addresses);
  return fail(std::move(last_error));
}

// The timeout covers the whole buffer, not each piece. After an error, part of the bytes may
// already have been sent.
Status TcpConnection::send_all(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
    // could end the process.
    const ssize_t sent = ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    // The socket's send buffer is full; wait until it has room.
    const int ready = wait_for(fd_of(handle_), POLLOUT, deadline);
    if (ready == 0) return timed_out(timeout);
    if (ready < 0) return fail(errno_text(errno));
  }
  return ok();
}

// An empty optional means the time ran out. A count of 0 for a non-empty buffer means the peer
// closed its side. Reading comes before waiting, so data already there is returned even with a
// timeout of 0.
Result<std::optional<std::size_t>> TcpConnection::receive(std::span<std::uint8_t> buffer,
                                                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const ssize_t received = ::recv(fd_of(handle_), buffer.data(), buffer.size(), 0);
    if (received >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(received));
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    const int ready = wait_for(fd_of(handle_), POLLIN, deadline);
    if (ready == 0) return std::optional<std::size_t>();
    if (ready < 0) return fail(errno_text(errno));
  }
}

void TcpConnection::close() {
  if (handle_ == kNone) return;
  ::close(fd_of(handle_));
  // Makes a second close() harmless; the number may belong to another file by then.
  handle_ = kNone;
}

Result<TcpListener> TcpListener::listen_on_loopback(std::uint16_t port) {
  const int fd = new_socket(AF_INET);
  if (fd < 0) return fail(errno_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The chain stops at the first call that fails, so errno belongs to that call. getsockname
  // writes back the real port, which matters when port 0 asks the system to choose one.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(errno_text(error));
  }
  return TcpListener(fd, ntohs(address.sin_port));
}

Result<std::optional<TcpConnection>> TcpListener::accept(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // On Linux an accepted socket does not inherit these flags from the listener, so they are set
    // again here.
    const int fd = ::accept4(fd_of(handle_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return std::optional<TcpConnection>(TcpConnection(fd));
    // ECONNABORTED means that client gave up while queued; the next one may be fine.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    const int ready = wait_for(fd_of(handle_), POLLIN, deadline);
    if (ready == 0) return std::optional<TcpConnection>();
    if (ready < 0) return fail(errno_text(errno));
  }
}

void TcpListener::close() {
  if (handle_ == kNone) return;
  ::close(fd_of(handle_));
  handle_ = kNone;
}

}  // namespace ck

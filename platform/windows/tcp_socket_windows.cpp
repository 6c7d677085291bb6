// TCP sockets on Windows: Winsock 2 with non-blocking sockets and select()
// with a deadline. select() is used rather than WSAPoll, which on many
// Windows versions never reports a connect that the peer refused.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "platform/tcp_socket.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once, the first time a socket is needed, and left
// running until the process ends.
Status start_winsock() {
  // The result is kept beside the flag: after a failed start, later calls report the same error
  // and do not try again. WSAStartup returns its error directly, not through WSAGetLastError.
  static std::once_flag once;
  static int startup_error = 0;
  std::call_once(once, [] {
    WSADATA data;
    startup_error = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (startup_error != 0) return fail(win::error_text(static_cast<DWORD>(startup_error)));
  return ok();
}

SOCKET socket_of(std::intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

std::string socket_error_text(int error) {
  return win::error_text(static_cast<DWORD>(error));
}
std::string last_socket_error_text() {
  return socket_error_text(WSAGetLastError());
}

// Rounds up so that a remainder below a microsecond does not turn into a zero wait. 1500000
// microseconds become 1 s and 500000; a deadline already past gives zero, which makes select()
// look once and return.
timeval remaining(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
  timeval value{};
  if (left > 0) {
    value.tv_sec = static_cast<long>(left / 1'000'000);
    value.tv_usec = static_cast<long>(left % 1'000'000);
  }
  return value;
}

// Read also serves accept: a listening socket becomes readable when a connection is waiting.
enum class Wait { Read, Write, Connect };

// 1 ready, 0 timed out, SOCKET_ERROR failed. For Connect, a failed connect
// shows in the exception set and counts as ready (SO_ERROR then tells why).
int wait_for(SOCKET socket, Wait what, Clock::time_point deadline) {
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  if (what == Wait::Read) FD_SET(socket, &readable);
  if (what != Wait::Read) FD_SET(socket, &writable);
  if (what == Wait::Connect) FD_SET(socket, &failed);
  timeval timeout = remaining(deadline);
  // Winsock ignores the first argument. At least one set must hold a socket, or select() fails;
  // each Wait value fills one.
  const int ready = select(0, &readable, &writable, &failed, &timeout);
  return ready > 0 ? 1 : ready;
}

// The longest single wait, and so roughly the delay before a stop is noticed.
constexpr auto kStopLook = std::chrono::milliseconds(50);

// wait_for in slices, looking at `stop` between them: -2 once it is set.
int wait_for(SOCKET socket, Wait what, Clock::time_point deadline, const StopFlag* stop) {
  if (stop == nullptr) return wait_for(socket, what, deadline);
  while (true) {
    if (stop->is_set()) return -2;
    const auto now = Clock::now();
    const int ready = wait_for(socket, what, std::min(deadline, now + kStopLook));
    // A zero before the deadline only means that this slice ran out. With 120 ms left the slices
    // are about 50, 50 and 20 ms.
    if (ready != 0 || Clock::now() >= deadline) return ready;
  }
}

std::unexpected<Error> timed_out(std::chrono::milliseconds timeout) {
  return fail("timed out after {} ms", timeout.count());
}

// The socket is made non-blocking before anyone uses it, since the callers depend on
// WSAEWOULDBLOCK to reach their own timed waits. Child processes do not inherit it. The caller
// owns the result and has to close it.
Result<SOCKET> new_socket(int family) {
  const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return fail(last_socket_error_text());
  u_long non_blocking = 1;
  if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
    // Fetched before closesocket, which may replace the thread's last error.
    const std::string text = last_socket_error_text();
    ::closesocket(socket);
    return fail(text);
  }
  return socket;
}

}  // namespace

// Tries the host's addresses in the order the resolver gives them and returns the first that
// connects. A refused address leads on to the next, but a timeout or a stop ends the whole
// attempt, because the single deadline covers all addresses. The stop flag is looked at only while
// waiting for a connect.
Result<TcpConnection> TcpConnection::connect(std::string_view host, std::uint16_t port,
                                             std::chrono::milliseconds timeout, const StopFlag* stop) {
  CK_TRY(start_winsock());
  const auto deadline = Clock::now() + timeout;
  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfoW* addresses = nullptr;
  const std::wstring host_text = win::utf8_to_utf16(host);
  const std::wstring port_text = std::to_wstring(port);
  if (const int error = ::GetAddrInfoW(host_text.c_str(), port_text.c_str(), &hints, &addresses); error != 0) {
    return fail(socket_error_text(error));
  }
  // Survives only if the list is empty; otherwise the error of the last address tried is reported.
  std::string last_error = "no address";
  for (const addrinfoW* address = addresses; address != nullptr; address = address->ai_next) {
    auto socket = new_socket(address->ai_family);
    if (!socket) {
      last_error = socket.error().message;
      continue;
    }
    int error = 0;
    // A non-blocking connect normally fails at once with WSAEWOULDBLOCK, meaning that it is under
    // way. Another error goes straight to the next address.
    if (::connect(*socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0) {
      error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        const int ready = wait_for(*socket, Wait::Connect, deadline, stop);
        if (ready == 0 || ready == -2) {
          ::closesocket(*socket);
          ::FreeAddrInfoW(addresses);
          if (ready == -2) return fail(std::string(kStoppedMessage));
          return timed_out(timeout);
        }
        int length = sizeof error;
        if (ready < 0) {
          // Here select() itself failed. Otherwise SO_ERROR replaces WSAEWOULDBLOCK with the
          // outcome of the connect, 0 for success.
          error = WSAGetLastError();
        } else if (::getsockopt(*socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
          error = WSAGetLastError();
        }
      }
    }
    if (error == 0) {
      const BOOL on = TRUE;
      (void)::setsockopt(*socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      ::FreeAddrInfoW(addresses);
      // The connection takes over the handle, so this is the one path that leaves the socket open.
      return TcpConnection(static_cast<std::intptr_t>(*socket));
    }
    last_error = socket_error_text(error);
    ::closesocket(*socket);
  }
  ::FreeAddrInfoW(addresses);
  return fail(std::move(last_error));
}

// The timeout covers the whole buffer, not each piece. On a timeout or error, part of the bytes
// may already have gone out, and the caller is not told how many. An empty buffer succeeds without
// a call.
Status TcpConnection::send_all(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    // send() takes an int length, so larger buffers go in pieces of at most 1 GiB.
    const int chunk = bytes.size() > (1u << 30) ? (1 << 30) : static_cast<int>(bytes.size());
    const int sent = ::send(socket_of(handle_), reinterpret_cast<const char*>(bytes.data()), chunk, 0);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return fail(last_socket_error_text());
    const int ready = wait_for(socket_of(handle_), Wait::Write, deadline);
    if (ready == 0) return timed_out(timeout);
    if (ready < 0) return fail(last_socket_error_text());
  }
  return ok();
}

// An empty optional means that nothing came in time; 0 means that the peer closed its sending
// side. The data may be shorter than the buffer. It tries before it waits, so even a zero timeout
// picks up data that has already arrived.
Result<std::optional<std::size_t>> TcpConnection::receive(std::span<std::uint8_t> buffer,
                                                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int size = buffer.size() > (1u << 30) ? (1 << 30) : static_cast<int>(buffer.size());
  while (true) {
    const int received = ::recv(socket_of(handle_), reinterpret_cast<char*>(buffer.data()), size, 0);
    if (received >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(received));
    if (WSAGetLastError() != WSAEWOULDBLOCK) return fail(last_socket_error_text());
    const int ready = wait_for(socket_of(handle_), Wait::Read, deadline);
    if (ready == 0) return std::optional<std::size_t>();
    if (ready < 0) return fail(last_socket_error_text());
  }
}

void TcpConnection::close() {
  if (handle_ == kNone) return;
  ::closesocket(socket_of(handle_));
  // Makes a second close a no-op; the system may already have given the old value to another
  // socket.
  handle_ = kNone;
}

// Binds to the IPv4 loopback address, so only programs on this machine can connect. With port 0
// the system picks a free one, and getsockname reads back the number the listener keeps.
Result<TcpListener> TcpListener::listen_on_loopback(std::uint16_t port) {
  CK_TRY(start_winsock());
  const SOCKET socket = CK_TRY(new_socket(AF_INET));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The calls run in this order and stop at the first failure, so the error text belongs to the
  // call that failed.
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 8) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string text = last_socket_error_text();
    ::closesocket(socket);
    return fail(text);
  }
  return TcpListener(static_cast<std::intptr_t>(socket), ntohs(address.sin_port));
}

// Like receive, it tries first and then waits; an empty optional means that no client came in
// time.
Result<std::optional<TcpConnection>> TcpListener::accept(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const SOCKET client = ::accept(socket_of(handle_), nullptr, nullptr);
    if (client != INVALID_SOCKET) {
      // An accepted socket inherits the listener's non-blocking mode.
      return std::optional<TcpConnection>(TcpConnection(static_cast<std::intptr_t>(client)));
    }
    const int error = WSAGetLastError();
    // That client connected and was gone again before it was accepted; the listener itself still
    // works, so go on to the next.
    if (error == WSAECONNRESET) continue;
    if (error != WSAEWOULDBLOCK) return fail(socket_error_text(error));
    const int ready = wait_for(socket_of(handle_), Wait::Read, deadline);
    if (ready == 0) return std::optional<TcpConnection>();
    if (ready < 0) return fail(last_socket_error_text());
  }
}

void TcpListener::close() {
  if (handle_ == kNone) return;
  ::closesocket(socket_of(handle_));
  handle_ = kNone;
}

}  // namespace ck

// The parts of TcpConnection and TcpListener that are the same on every
// system; opening, waiting and closing are the system's own.
#include "platform/tcp_socket.hpp"

namespace ck {

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kNone;
}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

TcpConnection::~TcpConnection() {
  close();
}

TcpListener::TcpListener(TcpListener&& other) noexcept : handle_(other.handle_), port_(other.port_) {
  other.handle_ = kNone;
}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    port_ = other.port_;
    other.handle_ = kNone;
  }
  return *this;
}

TcpListener::~TcpListener() {
  close();
}

}  // namespace ck

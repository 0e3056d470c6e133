/*
 * Carries packets between one debugger client and the session over a loopback TCP socket. listen()
 * comes first, then accept(), which may be called once because it gives up the listening socket.
 * Received bytes wait in unread_ until receive() feeds them to the packet reader. A failed send or
 * receive closes the client, which later calls see as client_ being -1.
 */
#include "sim/arm/gdb/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill::sim::arm::gdb {

std::unique_ptr<Connection> Connection::listen(uint16_t port, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  const int on = 1;
  // Lets a new run take the same port while connections of the last one still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // getsockname replaces the requested port by the bound one, which is how port 0 turns into a
  // real number for port().
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved before closing, which may change errno.
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(fd, ntohs(addr.sin_port)));
}

Connection::~Connection() {
  if (listener_ >= 0) ::close(listener_);
  close();
}

bool Connection::accept() {
  do {
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (client_ < 0 && errno == EINTR);
  ::close(listener_);
  listener_ = -1;
  if (client_ < 0) return false;
  const int on = 1;
  // Replies are small and the client waits for each, so they must not be held back to be merged.
  setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

void Connection::close() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
}

std::optional<std::string> Connection::receive() {
  for (;;) {
    // Bytes after a packet (an interrupt sent right behind a continue) wait in unread_.
    while (!unread_.empty()) {
      const char byte = unread_.front();
      // Removed before it is fed, so a return with a packet leaves just the bytes behind it.
      unread_.erase(0, 1);
      switch (reader_.feed(byte)) {
        case PacketReader::Event::Packet:
          ::send(client_, "+", 1, MSG_NOSIGNAL);
          return reader_.packet();
        case PacketReader::Event::BadChecksum:
          ::send(client_, "-", 1, MSG_NOSIGNAL);
          break;
        case PacketReader::Event::Oversized:
          // Taken whole, so the client does not resend it, and refused.
          ::send(client_, "+", 1, MSG_NOSIGNAL);
          send("E01");
          break;
        case PacketReader::Event::None:
        case PacketReader::Event::Interrupt:  // stopped already
          break;
      }
    }
    // A send that failed earlier has closed the socket, so there is nothing left to wait for.
    if (client_ < 0) return std::nullopt;
    char buffer[512];
    const ssize_t got = recv(client_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close();
      return std::nullopt;
    }
    // unread_ is empty here, so nothing is overwritten; a half-received packet lives on in
    // reader_.
    unread_.assign(buffer, static_cast<size_t>(got));
  }
}

// Does not wait for the client's `+`; the reader skips it as noise before the next packet.
void Connection::send(const std::string& payload) {
  if (client_ < 0) return;
  const std::string framed = framePacket(payload);
  size_t sent = 0;
  while (sent < framed.size()) {
    // MSG_NOSIGNAL turns writing to a client that has left into an error return instead of a
    // SIGPIPE that would end the process.
    const ssize_t n = ::send(client_, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close();
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

// Peeks, so the bytes stay for receive(), whose reader skips the interrupt byte; a client gone
// counts as an interrupt, so the run stops and learns of it at the next receive().
bool Connection::interrupted() {
  if (unread_.find('\x03') != std::string::npos) return true;
  if (client_ < 0) return false;
  char bytes[64];
  const ssize_t got = recv(client_, bytes, sizeof bytes, MSG_DONTWAIT | MSG_PEEK);
  if (got == 0) return true;
  // With nothing pending, recv returns -1, which counts as no interrupt.
  return got > 0 && std::memchr(bytes, '\x03', static_cast<size_t>(got)) != nullptr;
}

}  // namespace quill::sim::arm::gdb

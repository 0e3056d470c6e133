// The debugger's connection: a socket on 127.0.0.1 only, for one client. The listening socket
// is closed once that client is in, so a second one is refused by the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/arm/gdb/packet.h"

namespace quill::sim::arm::gdb {

class Connection {
 public:
  // Listens on 127.0.0.1:`port` (0: a port the host picks); nullopt with `error` set when the
  // port cannot be had.
  static std::unique_ptr<Connection> listen(uint16_t port, std::string& error);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  uint16_t port() const { return port_; }
  // Waits for the client; false when accepting failed.
  bool accept();

  // The next packet (acknowledged), or nullopt when the client is gone. An interrupt byte
  // met meanwhile is dropped: the target is stopped already.
  std::optional<std::string> receive();
  void send(const std::string& payload);
  // True when an interrupt byte has come in, without waiting.
  bool interrupted();
  bool connected() const { return client_ >= 0; }
  void close();

 private:
  Connection(int listener, uint16_t port) : listener_(listener), port_(port) {}

  int listener_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
  PacketReader reader_;
  std::string unread_;
};

}  // namespace quill::sim::arm::gdb

// The GDB remote protocol's framing: `$payload#cc`, where cc is the payload's byte sum modulo
// 256 in hex, `}` escapes the byte that follows (xor 0x20), and a lone 0x03 outside a packet is
// the client's interrupt (Ctrl-C).
//
// The reader takes bytes as the socket delivers them and hands back whole packets; a packet
// whose checksum is wrong is answered `-` so the client sends it again, and one longer than
// kMaxPacket is dropped whole, so no request can make the server hold more than that.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quill::sim::arm::gdb {

// The largest payload the server takes and the largest reply it sends (told to the client in
// qSupported).
constexpr size_t kMaxPacket = 4096;

class PacketReader {
 public:
  enum class Event { None, Packet, BadChecksum, Oversized, Interrupt };

  // Feeds one byte; on Event::Packet, packet() holds the unescaped payload.
  Event feed(char byte);
  const std::string& packet() const { return payload_; }

 private:
  enum class State { Idle, Payload, Escape, Checksum1, Checksum2 };
  State state_ = State::Idle;
  std::string payload_;
  unsigned sum_ = 0;
  unsigned given_ = 0;
  bool oversized_ = false;
};

// `payload` framed for sending, with the bytes the framing uses escaped.
std::string framePacket(const std::string& payload);

// Hex helpers shared by the commands.
std::string toHex(const void* bytes, size_t len);
// False when `hex` is not exactly 2 * len hex digits.
bool fromHex(const std::string& hex, void* out, size_t len);
std::optional<unsigned long> parseHexNumber(const std::string& text);

}  // namespace quill::sim::arm::gdb

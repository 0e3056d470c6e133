/*
 * Decodes and encodes the protocol's packets and its hex text. PacketReader::feed is a state
 * machine that keeps its place between calls, so a packet may arrive split at any byte.
 * framePacket is the sending side.
 */
#include "sim/arm/gdb/packet.h"

#include <cstdint>

namespace quill::sim::arm::gdb {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

// The checksum covers the bytes as sent, so an escape mark and the byte after it are summed before
// the xor is undone.
PacketReader::Event PacketReader::feed(char byte) {
  const auto u = static_cast<unsigned char>(byte);
  switch (state_) {
    case State::Idle:
      if (byte == '\x03') return Event::Interrupt;
      if (byte == '$') {
        payload_.clear();
        sum_ = 0;
        oversized_ = false;
        state_ = State::Payload;
      }
      return Event::None;  // acknowledgements and noise between packets
    case State::Payload:
      if (byte == '#') {
        state_ = State::Checksum1;
        return Event::None;
      }
      sum_ += u;
      if (byte == '}') {
        state_ = State::Escape;
        return Event::None;
      }
      break;
    case State::Escape:
      sum_ += u;
      byte = static_cast<char>(u ^ 0x20);
      state_ = State::Payload;
      break;
    case State::Checksum1: {
      const int d = hexDigit(byte);
      // A bad first digit sets bit 8, which no sum masked to 8 bits can match, so the packet fails
      // once its second digit is in.
      given_ = d < 0 ? 0x100 : static_cast<unsigned>(d) << 4;
      state_ = State::Checksum2;
      return Event::None;
    }
    case State::Checksum2: {
      const int d = hexDigit(byte);
      state_ = State::Idle;
      // Tested before the checksum, so an oversized packet is never reported as one to send again.
      if (oversized_) return Event::Oversized;
      if (d < 0 || (given_ | static_cast<unsigned>(d)) != (sum_ & 0xFF)) return Event::BadChecksum;
      return Event::Packet;
    }
  }
  // Past the limit bytes are dropped but still parsed, so the closing `#` is found and the next
  // packet starts in step.
  if (payload_.size() < kMaxPacket) {
    payload_ += byte;
  } else {
    oversized_ = true;
  }
  return Event::None;
}

// For "OK" the sum is 0x4f + 0x4b = 0x9a, which gives `$OK#9a`. `*` is escaped too, since in a
// reply it would announce a run-length count.
std::string framePacket(const std::string& payload) {
  std::string out = "$";
  unsigned sum = 0;
  for (char c : payload) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      out += '}';
      sum += '}';
      c = static_cast<char>(c ^ 0x20);
    }
    out += c;
    sum += static_cast<unsigned char>(c);
  }
  out += '#';
  out += kDigits[(sum >> 4) & 0xF];
  out += kDigits[sum & 0xF];
  return out;
}

std::string toHex(const void* bytes, size_t len) {
  std::string out;
  out.reserve(2 * len);
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < len; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 0xF];
  }
  return out;
}

// On a bad digit the bytes before it are already in `out`, so callers must drop the buffer when
// this fails.
bool fromHex(const std::string& hex, void* out, size_t len) {
  if (hex.size() != 2 * len) return false;
  auto* p = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < len; ++i) {
    const int hi = hexDigit(hex[2 * i]);
    const int lo = hexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    p[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::optional<unsigned long> parseHexNumber(const std::string& text) {
  // Eight digits at most, so the value fits 32 bits and callers can narrow it without loss.
  if (text.empty() || text.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<unsigned>(d);
  }
  return value;
}

}  // namespace quill::sim::arm::gdb

/*
 * Carries out one graphics command, given as eight words, on guest memory. run picks a handler by
 * the low byte of the first word; the handler checks its parameters and buffers before it writes,
 * so a refused command leaves memory as it was and raises no interrupt. Copies and transfers read
 * their whole source into a host buffer first, so an overlapping destination cannot disturb bytes
 * still to be read. The Outcome brings back the command's name with its interrupts or its refusal,
 * and no state is kept between calls.
 */
#include "sim/services/gx_engine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/kernel/trace_text.h"
#include "sim/services/result_codes.h"

namespace quill::sim::gx {

namespace {

using Rgba = std::array<uint8_t, 4>;

constexpr uint32_t kAlign = 8;

// Takes the outcome begun by the handler, so the refusal keeps the command's name. Handlers call
// it before they fill in interrupts.
Outcome refused(Outcome o, int32_t result, std::string why) {
  o.result = result;
  o.why = std::move(why);
  return o;
}

// An empty string means aligned. Callers chain such checks with bad.empty(), so the first problem
// found is the one reported.
std::string misaligned(const char* what, uint32_t addr) {
  return addr % kAlign == 0 ? std::string()
                            : formatted("the %s 0x%08x is not 8-byte aligned", what, addr);
}

// Why [addr, addr + size) cannot be the buffer `what`, or empty when it can.
std::string badBuffer(const GuestMemory& memory, const char* what, uint32_t addr, uint64_t size,
                      uint32_t perm) {
  // The size comes in as 64 bits because dimensions can multiply past 32: 0xFFFF * 0xFFFF * 4 is
  // nearly 16 GiB. Such a size is refused here before memory is asked.
  if (size > UINT32_MAX || !memory.accessible({addr}, size, perm)) {
    return formatted("the %s 0x%08x+0x%llx is not all in the process's memory%s", what, addr,
                     static_cast<unsigned long long>(size), perm & kPermWrite ? " to write" : "");
  }
  return {};
}

// A channel of 4, 5 or 6 bits widened to 8, its high bits repeated below it.
uint8_t bits(unsigned v, unsigned width) {
  // Repeating the high bits makes full scale map to 255 and zero to 0. The 5-bit value 22 becomes
  // (22 << 3) | (22 >> 2) = 176 + 5 = 181. The second shift needs a width of at least 4.
  v &= (1u << width) - 1;
  return static_cast<uint8_t>((v << (8 - width)) | (v >> (2 * width - 8)));
}

unsigned bytesPerPixel(unsigned format) {
  return format == 0 ? 4 : format == 1 ? 3 : 2;
}

// Gives the channels in the order R, G, B, A whatever the memory order, with alpha 0xFF where the
// format has none. Two bytes can be read up front because no format is shorter.
Rgba decode(unsigned format, const uint8_t* p) {
  const unsigned v = p[0] | (p[1] << 8);
  switch (format) {
    case 0:  // A, B, G, R
      return {p[3], p[2], p[1], p[0]};
    case 1:  // B, G, R
      return {p[2], p[1], p[0], 0xFF};
    case 2:
      return {bits(v >> 11, 5), bits(v >> 5, 6), bits(v, 5), 0xFF};
    case 3:
      return {bits(v >> 11, 5), bits(v >> 6, 5), bits(v >> 1, 5),
              static_cast<uint8_t>(v & 1 ? 0xFF : 0)};
    default:
      return {bits(v >> 12, 4), bits(v >> 8, 4), bits(v >> 4, 4), bits(v, 4)};
  }
}

// The inverse of decode: it drops low bits without rounding, so a pixel decoded and encoded in the
// same 16-bit format comes back unchanged. In format 3 an alpha of 128 or more sets the single
// alpha bit.
void encode(unsigned format, const Rgba& c, uint8_t* p) {
  unsigned v = 0;
  switch (format) {
    case 0:
      p[0] = c[3], p[1] = c[2], p[2] = c[1], p[3] = c[0];
      return;
    case 1:
      p[0] = c[2], p[1] = c[1], p[2] = c[0];
      return;
    case 2:
      v = (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3;
      break;
    case 3:
      v = (c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3) << 1 | c[3] >> 7;
      break;
    default:
      v = (c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | c[3] >> 4;
      break;
  }
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Id 0: words 1-3 source, destination, size.
Outcome dma(const GuestMemory& memory, const uint32_t (&w)[8]) {
  Outcome o{"RequestDma"};
  std::string bad = badBuffer(memory, "source", w[1], w[3], kPermRead);
  if (bad.empty()) bad = badBuffer(memory, "destination", w[2], w[3], kPermWrite);
  // Both ranges are checked by now, so a bad destination is found before anything is copied.
  if (!bad.empty()) return refused(o, rc::kGspInvalidAddress, bad);
  std::vector<uint8_t> bytes(w[3]);
  memory.read({w[1]}, bytes.data(), bytes.size());
  memory.write({w[2]}, bytes.data(), bytes.size());
  o.interrupts = {kDma};
  return o;
}

// Id 2: per buffer its start, value and end; word 7 the two control half-words.
Outcome memoryFill(const GuestMemory& memory, const uint32_t (&w)[8]) {
  Outcome o{"MemoryFill"};
  // Both buffers are checked in this loop and filled in the next, so a bad second buffer also
  // keeps the first from being written. A start of 0 leaves a buffer out, and its interrupt with
  // it.
  for (int i = 0; i < 2; i++) {
    const uint32_t start = w[1 + 3 * i], end = w[3 + 3 * i];
    if (start == 0) continue;
    const char* what = i == 0 ? "first buffer" : "second buffer";
    std::string bad = misaligned(what, start);
    // With the start aligned too, the length is a multiple of 8 and at least 8, and end - start
    // below cannot wrap.
    if (bad.empty() && (end <= start || end % kAlign != 0)) {
      bad =
          formatted("the %s ends at 0x%08x, not on an 8-byte boundary after its start", what, end);
    }
    if (!bad.empty()) return refused(o, rc::kGspInvalidParameter, bad);
    bad = badBuffer(memory, what, start, end - start, kPermWrite);
    if (!bad.empty()) return refused(o, rc::kGspInvalidAddress, bad);
  }
  for (int i = 0; i < 2; i++) {
    const uint32_t start = w[1 + 3 * i], value = w[2 + 3 * i], end = w[3 + 3 * i];
    if (start == 0) continue;
    // The first buffer's width is in bits 8-9 of word 7, the second's in bits 24-25.
    const unsigned width = (w[7] >> (16 * i + 8)) & 3;  // 0: 16 bits, 1: 24 bits, else 32
    const unsigned step = width == 0 ? 2 : width == 1 ? 3 : 4;
    std::vector<uint8_t> bytes(end - start);
    // The value is repeated low byte first: 0x112233 at 24 bits gives 33 22 11 33 22 11. A length
    // that is not a multiple of 3 cuts the last repeat short.
    for (size_t b = 0; b < bytes.size(); b++)
      bytes[b] = static_cast<uint8_t>(value >> (8 * (b % step)));
    memory.write({start}, bytes.data(), bytes.size());
    o.interrupts.push_back(i == 0 ? kPsc0 : kPsc1);
  }
  return o;
}

// Id 3: input, output, input dimensions, output dimensions, flags.
Outcome displayTransfer(const GuestMemory& memory, const uint32_t (&w)[8]) {
  Outcome o{"DisplayTransfer"};
  // Widths are in the low halves and heights in the high ones: 0x019000F0 is 240 wide and 400
  // high.
  const uint32_t inW = w[3] & 0xFFFF, inH = w[3] >> 16, outW = w[4] & 0xFFFF, outH = w[4] >> 16;
  const uint32_t flags = w[5];
  const unsigned inFormat = (flags >> 8) & 7, outFormat = (flags >> 12) & 7,
                 scale = (flags >> 24) & 3;
  const bool linear = flags & (1u << 5);
  // Bit 5 makes both sides linear. Otherwise exactly one side is tiled: the output when bit 1 is
  // set, the input when it is clear.
  const bool inTiled = !linear && !(flags & (1u << 1)), outTiled = !linear && (flags & (1u << 1));
  // Scale 1 halves the width only, scale 2 halves both sides.
  const uint32_t sx = scale == 0 ? 1 : 2, sy = scale == 2 ? 2 : 1;
  if (inFormat > 4 || outFormat > 4 || scale == 3) {
    return refused(o, rc::kGspInvalidParameter,
                   formatted("flags 0x%08x name no format or downscaling", flags));
  }
  // The input may be larger than the output needs, and the excess is skipped. A tiled side must be
  // whole tiles, or pixelIndex could point past the buffers sized below.
  if (outW == 0 || outH == 0 || outW * sx > inW || outH * sy > inH ||
      (inTiled && (inW % 8 || inH % 8)) || (outTiled && (outW % 8 || outH % 8))) {
    return refused(o, rc::kGspInvalidParameter,
                   formatted("dimensions %ux%u to %ux%u do not fit (tiled sides in 8x8 tiles)", inW,
                             inH, outW, outH));
  }
  std::string bad = misaligned("input", w[1]);
  if (bad.empty()) bad = misaligned("output", w[2]);
  if (!bad.empty()) return refused(o, rc::kGspInvalidParameter, bad);
  const unsigned inBpp = bytesPerPixel(inFormat), outBpp = bytesPerPixel(outFormat);
  bad = badBuffer(memory, "input", w[1], uint64_t{inW} * inH * inBpp, kPermRead);
  if (bad.empty())
    bad = badBuffer(memory, "output", w[2], uint64_t{outW} * outH * outBpp, kPermWrite);
  if (!bad.empty()) return refused(o, rc::kGspInvalidAddress, bad);

  std::vector<uint8_t> in(size_t{inW} * inH * inBpp), out(size_t{outW} * outH * outBpp);
  memory.read({w[1]}, in.data(), in.size());
  for (uint32_t y = 0; y < outH; y++) {
    // Bit 0 flips the picture vertically: with 240 rows, row 0 is written as row 239.
    const uint32_t outY = flags & 1 ? outH - 1 - y : y;
    for (uint32_t x = 0; x < outW; x++) {
      unsigned sum[4] = {};
      for (uint32_t j = 0; j < sy; j++) {
        for (uint32_t i = 0; i < sx; i++) {
          // Rows are found by the full input width, not by the part that is used, so a wider input
          // still lines up.
          const size_t at = pixelIndex(inTiled, inW, x * sx + i, y * sy + j) * inBpp;
          const Rgba c = decode(inFormat, &in[at]);
          for (int k = 0; k < 4; k++) sum[k] += c[k];
        }
      }
      Rgba mean;
      // Each channel is the truncated mean of the 1, 2 or 4 input pixels that make up this one.
      for (int k = 0; k < 4; k++) mean[k] = static_cast<uint8_t>(sum[k] / (sx * sy));
      encode(outFormat, mean, &out[pixelIndex(outTiled, outW, x, outY) * outBpp]);
    }
  }
  memory.write({w[2]}, out.data(), out.size());
  o.interrupts = {kPpf};
  return o;
}

// The bytes a texture copy side spans for `size` bytes in lines of `width` with `gap` after
// each (a width of 0: one line).
uint64_t spanOf(uint32_t size, uint32_t width, uint32_t gap) {
  // The last line counts without its gap and may be short. For 80 bytes in lines of 32 with gaps
  // of 16 there are 3 lines, spanning 2 * 48 + 16 = 112 bytes.
  if (width == 0 || size == 0) return size;
  const uint64_t lines = (uint64_t{size} + width - 1) / width;
  return (lines - 1) * (uint64_t{width} + gap) + (size - (lines - 1) * width);
}

// Id 4: input, output, size, input line, output line, flags.
Outcome textureCopy(const GuestMemory& memory, const uint32_t (&w)[8]) {
  Outcome o{"TextureCopy"};
  const uint32_t size = w[3];
  // Line and gap are given in units of 16 bytes: 0x00010002 means lines of 32 bytes with 16
  // skipped after each.
  const uint32_t inWidth = (w[4] & 0xFFFF) * 16, inGap = (w[4] >> 16) * 16;
  const uint32_t outWidth = (w[5] & 0xFFFF) * 16, outGap = (w[5] >> 16) * 16;
  std::string bad = misaligned("input", w[1]);
  if (bad.empty()) bad = misaligned("output", w[2]);
  if (bad.empty() && size % 16 != 0) bad = formatted("size 0x%x is not a multiple of 16", size);
  if (!bad.empty()) return refused(o, rc::kGspInvalidParameter, bad);
  bad = badBuffer(memory, "input", w[1], spanOf(size, inWidth, inGap), kPermRead);
  if (bad.empty())
    bad = badBuffer(memory, "output", w[2], spanOf(size, outWidth, outGap), kPermWrite);
  if (!bad.empty()) return refused(o, rc::kGspInvalidAddress, bad);
  std::vector<uint8_t> bytes(size);
  // Calls `each` once per line with the offset in guest memory, the offset in the packed buffer
  // and the byte count. Only the guest offset moves past gaps, so input and output may have
  // different line lengths. A width of 0 makes one line of the whole size, and a size of 0 makes
  // no calls.
  auto walk = [size](uint32_t width, uint32_t gap, auto&& each) {
    if (width == 0) width = size;
    for (uint32_t done = 0, at = 0; done < size; done += width, at += width + gap) {
      each(at, done, std::min(width, size - done));
    }
  };
  walk(inWidth, inGap, [&](uint32_t at, uint32_t done, uint32_t n) {
    memory.read({uintptr_t{w[1]} + at}, &bytes[done], n);
  });
  walk(outWidth, outGap, [&](uint32_t at, uint32_t done, uint32_t n) {
    memory.write({uintptr_t{w[2]} + at}, &bytes[done], n);
  });
  o.interrupts = {kPpf};
  return o;
}

// Id 5: up to three address and size pairs; the simulated GPU reads memory as it is, so what
// is left is the check that each region is the process's.
Outcome flushCacheRegions(const GuestMemory& memory, const uint32_t (&w)[8]) {
  Outcome o{"FlushCacheRegions"};
  for (int i = 0; i < 3; i++) {
    // The first zero address ends the list, so any pair after it goes unchecked. Success raises no
    // interrupt.
    if (w[1 + 2 * i] == 0) break;
    std::string bad = badBuffer(memory, "region", w[1 + 2 * i], w[2 + 2 * i], kPermRead);
    if (!bad.empty()) return refused(o, rc::kGspInvalidAddress, bad);
  }
  return o;
}

}  // namespace

size_t pixelIndex(bool tiled, uint32_t width, uint32_t x, uint32_t y) {
  if (!tiled) return size_t{y} * width + x;
  size_t z = 0;
  // Within an 8x8 tile the bits of x and y interleave, x in the even places. For width 16, x 9 and
  // y 2, z is 1 + 8 = 9; the pixel is in tile 1, so the index is 64 + 9 = 73.
  for (unsigned b = 0; b < 3; b++) z |= ((x >> b) & 1u) << (2 * b) | ((y >> b) & 1u) << (2 * b + 1);
  return (size_t{y / 8} * (width / 8) + x / 8) * 64 + z;
}

// The upper 24 bits of the first word play no part in the choice.
Outcome run(const GuestMemory& memory, const uint32_t (&words)[8]) {
  switch (words[0] & 0xFF) {
    case 0:
      return dma(memory, words);
    case 2:
      return memoryFill(memory, words);
    case 3:
      return displayTransfer(memory, words);
    case 4:
      return textureCopy(memory, words);
    case 5:
      return flushCacheRegions(memory, words);
    case 1:
      return refused(Outcome{"ProcessCommandList"}, rc::kGspInvalidParameter,
                     "command lists (the 3D pipeline) are not simulated");
    default:
      return refused(Outcome{}, rc::kGspInvalidParameter,
                     formatted("there is no command with id %u", words[0] & 0xFF));
  }
}

}  // namespace quill::sim::gx

#include "sim/host/division.h"

#include <asm/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace quill::sim {

namespace {

// The general registers in the order x86-64 numbers them in ModRM and REX.
constexpr int kGreg[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                           REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

// A decoded `div r/m` or `idiv r/m` of 32 or 64 bits.
struct Division {
  bool isSigned = false;
  bool wide = false;  // 64 bits (REX.W), else 32
  uint64_t divisor = 0;
  size_t length = 0;  // bytes of the instruction
};

uint64_t reg(const ucontext_t& c, int number) {
  return static_cast<uint64_t>(c.uc_mcontext.gregs[kGreg[number]]);
}

// The legacy prefixes an instruction may carry, at most one of each group, in any order:
// lock and repeat (F0, F2, F3), segment (26, 2E, 36, 3E, 64, 65), operand size (66), address
// size (67). A REX prefix comes after them, right before the opcode.
struct Prefixes {
  size_t length = 0;
  uint64_t segmentBase = 0;  // %fs or %gs; the others are flat in 64-bit mode
  bool operandSize = false;
  bool addressSize = false;
};

uint64_t segmentBase(int which) {
  unsigned long base = 0;
  syscall(SYS_arch_prctl, which, &base);
  return base;
}

Prefixes legacyPrefixes(const uint8_t* code) {
  Prefixes p;
  for (;; ++p.length) {
    switch (code[p.length]) {
      case 0xF0:
      case 0xF2:
      case 0xF3:
      case 0x26:
      case 0x2E:
      case 0x36:
      case 0x3E:
        continue;
      case 0x64:
        p.segmentBase = segmentBase(ARCH_GET_FS);
        continue;
      case 0x65:
        p.segmentBase = segmentBase(ARCH_GET_GS);
        continue;
      case 0x66:
        p.operandSize = true;
        continue;
      case 0x67:
        p.addressSize = true;
        continue;
      default:
        return p;
    }
  }
}

std::optional<Division> decode(const ucontext_t& c) {
  const auto* code = reinterpret_cast<const uint8_t*>(c.uc_mcontext.gregs[REG_RIP]);
  const Prefixes prefixes = legacyPrefixes(code);
  // The 16-bit form (operand size prefix) and the 8-bit one are not compiled from C.
  if (prefixes.operandSize) return std::nullopt;
  size_t at = prefixes.length;
  uint8_t rex = 0;
  if ((code[at] & 0xF0) == 0x40) rex = code[at++];
  if (code[at++] != 0xF7) return std::nullopt;
  const uint8_t modrm = code[at++];
  const unsigned mod = modrm >> 6, op = (modrm >> 3) & 7, rm = modrm & 7;
  if (op != 6 && op != 7) return std::nullopt;
  Division d;
  d.isSigned = op == 7;
  d.wide = (rex & 8) != 0;
  const unsigned rexB = (rex & 1) ? 8 : 0, rexX = (rex & 2) ? 8 : 0;
  if (mod == 3) {
    d.divisor = reg(c, static_cast<int>(rm | rexB));
  } else {
    uint64_t address = 0;
    if (rm == 4) {  // a SIB byte follows
      const uint8_t sib = code[at++];
      const unsigned scale = sib >> 6, index = ((sib >> 3) & 7) | rexX, base = (sib & 7);
      if (index != 4) address += reg(c, static_cast<int>(index)) << scale;
      if (base == 5 && mod == 0) {
        int32_t disp;
        std::memcpy(&disp, code + at, 4);
        at += 4;
        address += static_cast<uint64_t>(static_cast<int64_t>(disp));
      } else {
        address += reg(c, static_cast<int>(base | rexB));
      }
    } else if (rm == 5 && mod == 0) {  // relative to the next instruction
      int32_t disp;
      std::memcpy(&disp, code + at, 4);
      at += 4;
      address = static_cast<uint64_t>(c.uc_mcontext.gregs[REG_RIP]) + at +
                static_cast<uint64_t>(static_cast<int64_t>(disp));
    } else {
      address = reg(c, static_cast<int>(rm | rexB));
    }
    if (mod == 1) {
      address += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(code[at++])));
    } else if (mod == 2) {
      int32_t disp;
      std::memcpy(&disp, code + at, 4);
      at += 4;
      address += static_cast<uint64_t>(static_cast<int64_t>(disp));
    }
    if (prefixes.addressSize) address &= 0xFFFFFFFF;
    address += prefixes.segmentBase;
    if (d.wide) {
      std::memcpy(&d.divisor, reinterpret_cast<const void*>(address), 8);
    } else {
      uint32_t v;
      std::memcpy(&v, reinterpret_cast<const void*>(address), 4);
      d.divisor = v;
    }
  }
  if (!d.wide) d.divisor &= 0xFFFFFFFF;
  d.length = at;
  return d;
}

}  // namespace

bool completeDivision(ucontext_t& c) {
  const auto d = decode(c);
  if (!d) return false;
  const uint64_t mask = d->wide ? ~uint64_t{0} : 0xFFFFFFFF;
  const uint64_t signBit = d->wide ? uint64_t{1} << 63 : uint64_t{1} << 31;
  // The dividend is RDX:RAX, which compiled code fills from RAX alone (sign- or zero-extended).
  const uint64_t dividend = reg(c, 0) & mask;
  uint64_t quotient;
  if (d->divisor == 0) {
    if (!d->isSigned) {
      quotient = dividend == 0 ? 0 : mask;
    } else if (dividend == 0) {
      quotient = 0;
    } else {
      quotient = (dividend & signBit) ? signBit : signBit - 1;
    }
  } else if (d->isSigned && d->divisor == mask && dividend == signBit) {
    quotient = signBit;  // MIN / -1
  } else {
    return false;  // a quotient too large for RAX: nothing compiled C divides so
  }
  // A 32-bit result clears the upper half of the 64-bit register, as the instruction would.
  c.uc_mcontext.gregs[REG_RAX] = static_cast<greg_t>(quotient);
  c.uc_mcontext.gregs[REG_RDX] = 0;
  c.uc_mcontext.gregs[REG_RIP] += static_cast<greg_t>(d->length);
  return true;
}

}  // namespace quill::sim

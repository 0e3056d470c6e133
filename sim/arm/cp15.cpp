#include "sim/arm/cp15.h"

namespace quill::sim::arm {

namespace {

using Dynarmic::A32::CoprocReg;

// An MCR or MRC (ARM encoding) by its fields.
struct Transfer {
  bool toCoprocessor;
  unsigned opc1, crn, crm, opc2;
};

// The user-mode operations of CP15, as (direction, opc1, CRn, CRm, opc2).
constexpr Transfer kUserOps[] = {
    {true, 0, 7, 5, 4},    // flush the prefetch buffer (an instruction barrier)
    {true, 0, 7, 10, 4},   // data synchronisation barrier
    {true, 0, 7, 10, 5},   // data memory barrier
    {true, 0, 13, 0, 2},   // user read-write thread ID
    {false, 0, 13, 0, 2},  // user read-write thread ID
    {false, 0, 13, 0, 3},  // user read-only thread ID
};

bool userOp(bool toCoprocessor, unsigned opc1, unsigned crn, unsigned crm, unsigned opc2) {
  for (const Transfer& t : kUserOps) {
    if (t.toCoprocessor == toCoprocessor && t.opc1 == opc1 && t.crn == crn && t.crm == crm &&
        t.opc2 == opc2) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool allowedInUserMode(uint32_t insn) {
  const uint32_t cond = insn >> 28;
  const bool cdpOrTransfer = ((insn >> 24) & 0xF) == 0xE;  // CDP, MCR, MRC (and their "2" forms)
  const bool loadStore = ((insn >> 25) & 0x7) == 0x6;      // LDC, STC, MCRR, MRRC
  if (!cdpOrTransfer && !loadStore) return true;
  const uint32_t coprocessor = (insn >> 8) & 0xF;
  if (cond != 0xF && (coprocessor == 10 || coprocessor == 11)) return true;  // VFP
  const bool transfer = cdpOrTransfer && (insn & 0x10);
  if (cond == 0xF || coprocessor != 15 || !transfer) return false;
  return userOp(!(insn & (1u << 20)), (insn >> 21) & 7, (insn >> 16) & 0xF, insn & 0xF,
                (insn >> 5) & 7);
}

std::optional<Cp15::Callback> Cp15::CompileInternalOperation(bool, unsigned, CoprocReg, CoprocReg,
                                                             CoprocReg, unsigned) {
  return std::nullopt;
}

Cp15::CallbackOrAccessOneWord Cp15::CompileSendOneWord(bool two, unsigned opc1, CoprocReg crn,
                                                       CoprocReg crm, unsigned opc2) {
  if (two || !userOp(true, opc1, static_cast<unsigned>(crn), static_cast<unsigned>(crm), opc2))
    return std::monostate{};
  return crn == CoprocReg::C13 ? &threadIdReadWrite : &barrier_;
}

Cp15::CallbackOrAccessTwoWords Cp15::CompileSendTwoWords(bool, unsigned, CoprocReg) {
  return std::monostate{};
}

Cp15::CallbackOrAccessOneWord Cp15::CompileGetOneWord(bool two, unsigned opc1, CoprocReg crn,
                                                      CoprocReg crm, unsigned opc2) {
  if (two || !userOp(false, opc1, static_cast<unsigned>(crn), static_cast<unsigned>(crm), opc2))
    return std::monostate{};
  return opc2 == 3 ? &threadIdReadOnly : &threadIdReadWrite;
}

Cp15::CallbackOrAccessTwoWords Cp15::CompileGetTwoWords(bool, unsigned, CoprocReg) {
  return std::monostate{};
}

std::optional<Cp15::Callback> Cp15::CompileLoadWords(bool, bool, CoprocReg,
                                                     std::optional<uint8_t>) {
  return std::nullopt;
}

std::optional<Cp15::Callback> Cp15::CompileStoreWords(bool, bool, CoprocReg,
                                                      std::optional<uint8_t>) {
  return std::nullopt;
}

}  // namespace quill::sim::arm

// The system control coprocessor (CP15) as user mode sees it on the console's ARM11 MPCore
// (ARMv6K): the two thread ID registers it may read (c13, c0, 3: the thread's local storage
// page, read-only; c13, c0, 2, read-write) and the barrier operations it may make (c7, c5, 4;
// c7, c10, 4; c7, c10, 5). Every other coprocessor operation is undefined in user mode, as is
// every operation of a coprocessor the console does not have (VFP's, 10 and 11, are no
// coprocessor operations here: the recompiler decodes them as VFP instructions).
//
// The recompiler compiles accesses to the thread ID registers as accesses to the words here,
// which the CPU sets to the running thread's values whenever it switches threads.
#pragma once

#include <array>  // the recompiler's coprocessor header uses std::array without including it
#include <cstdint>

#include <dynarmic/interface/A32/coprocessor.h>

namespace quill::sim::arm {

// Whether `insn`, an ARM instruction, is a coprocessor operation user mode may make (or no
// coprocessor operation at all). The recompiler cannot be handed one it does not support, so
// the CPU shows it an undefined instruction in place of the others.
bool allowedInUserMode(uint32_t insn);

class Cp15 final : public Dynarmic::A32::Coprocessor {
 public:
  uint32_t threadIdReadOnly = 0;
  uint32_t threadIdReadWrite = 0;

  std::optional<Callback> CompileInternalOperation(bool two, unsigned opc1,
                                                   Dynarmic::A32::CoprocReg crd,
                                                   Dynarmic::A32::CoprocReg crn,
                                                   Dynarmic::A32::CoprocReg crm,
                                                   unsigned opc2) override;
  CallbackOrAccessOneWord CompileSendOneWord(bool two, unsigned opc1, Dynarmic::A32::CoprocReg crn,
                                             Dynarmic::A32::CoprocReg crm, unsigned opc2) override;
  CallbackOrAccessTwoWords CompileSendTwoWords(bool two, unsigned opc,
                                               Dynarmic::A32::CoprocReg crm) override;
  CallbackOrAccessOneWord CompileGetOneWord(bool two, unsigned opc1, Dynarmic::A32::CoprocReg crn,
                                            Dynarmic::A32::CoprocReg crm, unsigned opc2) override;
  CallbackOrAccessTwoWords CompileGetTwoWords(bool two, unsigned opc,
                                              Dynarmic::A32::CoprocReg crm) override;
  std::optional<Callback> CompileLoadWords(bool two, bool longTransfer,
                                           Dynarmic::A32::CoprocReg crd,
                                           std::optional<uint8_t> option) override;
  std::optional<Callback> CompileStoreWords(bool two, bool longTransfer,
                                            Dynarmic::A32::CoprocReg crd,
                                            std::optional<uint8_t> option) override;

 private:
  // The barriers write here: one host thread runs every core, so they have nothing to order.
  uint32_t barrier_ = 0;
};

}  // namespace quill::sim::arm

/*
 * Builds the text of a fault report: describe() words the fault by its kind, and faultReport()
 * adds the address, the instruction's bytes and the source position around it.
 */
#include "sim/arm/fault_report.h"

#include <cstdio>

#include "sim/kernel/kernel.h"

namespace quill::sim::arm {

namespace {

// The pattern must hold exactly one conversion for an unsigned value; text beyond 63 characters is
// cut off.
std::string format(const char* pattern, uint32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The immediate of a `bkpt`: 16 bits split around the opcode in ARM state, 8 in Thumb.
uint32_t breakpointImmediate(uint32_t insn, bool thumb) {
  // For the ARM instruction 0xe1212374 the shifted part gives 0x1230 and the low four bits give 4,
  // so the immediate is 0x1234.
  return thumb ? (insn & 0xFF) : (((insn >> 4) & 0xFFF0) | (insn & 0xF));
}

std::string describe(const Fault& f, uint32_t insn, bool thumb) {
  switch (f.kind) {
    case Fault::Kind::Undefined:
      return "undefined instruction";
    case Fault::Kind::Unpredictable:
      return "unpredictable instruction";
    case Fault::Kind::BreakpointInstruction:
      return format("breakpoint instruction (bkpt #0x%x)", breakpointImmediate(insn, thumb));
    case Fault::Kind::Fetch:
      return format("instruction fetch from 0x%08x", f.address) +
             (f.mapped ? " (not executable)" : " (not mapped)");
    case Fault::Kind::Read:
      return format("read of 0x%08x", f.address) + (f.mapped ? " (not readable)" : " (not mapped)");
    case Fault::Kind::Write:
      return format("write to 0x%08x", f.address) + (f.mapped ? " (read-only)" : " (not mapped)");
    case Fault::Kind::UnalignedExclusive:
      return format("unaligned exclusive access to 0x%08x", f.address);
    case Fault::Kind::None:
      break;
  }
  return "fault";
}

}  // namespace

std::string faultReport(const KThread& thread, const Fault& fault, const MemoryMirror& memory,
                        bool thumb, const std::string& code) {
  // A 32-bit Thumb instruction is therefore shown by its first halfword only.
  const uint32_t size = thumb ? 2 : 4;
  uint32_t insn = 0;
  // Through the host's mapping: a watchpoint may have taken the page out of the recompiler's view.
  const bool readable = fault.kind != Fault::Kind::Fetch && memory.peek(fault.pc, &insn, size);
  std::string report =
      crashReport(thread, describe(fault, insn, thumb) + format(", at 0x%08x", fault.pc));
  if (readable) {
    report += " (instruction bytes";
    // Lowest byte first, which is memory order: 0xe5801000 prints as 00 10 80 e5.
    for (uint32_t i = 0; i < size; ++i) report += format(" %02x", (insn >> (8 * i)) & 0xFF);
    report += ")";
  }
  if (!code.empty()) report += " in " + code;
  return report;
}

}  // namespace quill::sim::arm

// The one line a fault in app code ends the run with, naming the thread, the fault, the
// instruction's address, its bytes and, when the executable's debug information knows it, the
// function and line, e.g.
//   crash: th=1 (core 0, priority 0x30): write to 0x00001234 (not mapped), at 0x00100abc
//   (instruction bytes 00 10 80 e5) in writeIt (main.c:6)
// (one line). A fetch outside executable memory has no instruction bytes to show; `code` names
// the function and line ("" when unknown).
#pragma once

#include <string>

#include "sim/arm/cpu.h"
#include "sim/kernel/thread.h"

namespace quill::sim::arm {

std::string faultReport(const KThread& thread, const Fault& fault, const MemoryMirror& memory,
                        bool thumb, const std::string& code);

}  // namespace quill::sim::arm

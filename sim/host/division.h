// Integer division as the console does it, for app code running natively on the host.
//
// The console's ARM11 has no divide instruction: its C library divides in software, and a
// division by zero there does not trap but returns a result (measured on the console build):
//
//   signed a / 0     a > 0: the type's largest value, a < 0: its smallest, a == 0: 0
//   unsigned a / 0   a != 0: the type's largest value, a == 0: 0
//   a % 0            0
//   MIN / -1         MIN, remainder 0 (the one signed overflow)
//
// The host's `div` and `idiv` trap instead (SIGFPE). The fault handler hands such a fault of
// app code here, which gives the instruction the console's results and moves past it, so the
// app goes on as it would on the console.
#pragma once

#include <ucontext.h>

namespace quill::sim {

// Completes the faulting `div`/`idiv` at the context's instruction pointer with the console's
// results; false when the instruction is none this knows (the fault is then reported).
bool completeDivision(ucontext_t& context);

}  // namespace quill::sim

// The signals that take a simulated thread out of the app's code: the stop signal, sent when a
// run ends while the thread runs app code; the faults of app code (a wild pointer, an illegal
// instruction, a breakpoint) and the signals it raises itself (abort, a failed assert, raise,
// kill of its own process), which end the run with a crash report. A division by zero, which
// the console's C library completes without a fault, goes on as there (division.h). Signals
// from outside (the user's Ctrl-C) keep their usual effect. See host_threads.h.
#pragma once

namespace quill::sim {

// Installs the handlers (once per host program) and gives the calling host thread an
// alternate signal stack, so a fault on an overflowing guest stack can still be reported.
void prepareGuestSignals();
// Releases the calling thread's alternate signal stack.
void releaseGuestSignalStack();

// The signal joinAll() sends to a host thread that must leave guest code.
int stopSignal();

}  // namespace quill::sim

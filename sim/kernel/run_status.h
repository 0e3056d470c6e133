// How a run of the simulated process ended: the exit status every front end reports.
#pragma once

namespace quill::sim {

enum RunStatus : int {
  kEnded = 0,       // returned to the loader, exited, or every thread ended
  kUsage = 1,       // usage or script error (front ends only)
  kBreak = 2,       // svcBreak
  kDeadlock = 3,    // deadlock, or no end within 600 frames of a close request
  kBadAddress = 4,  // an address outside the process's memory reached the platform
  kLeak = 5,        // ended, but left handles open (only when asked to fail on that)
  kTimedOut = 6,    // still running when the time the user allowed it (--timeout) was up
};

}  // namespace quill::sim

// A device whose deadlines come round for good (the vertical blank), seen by the kernel's
// idle jump (kernel_clock.cpp): once one of its deadlines has fired while every thread waited
// and woke none, and no thread has been readied since, the ones after it wake none either
// until something else happens, so the kernel lets the device account for a whole run of them
// at once instead of firing each.
#pragma once

#include <cstdint>

namespace quill::sim {

class QuietDevice {
 public:
  virtual ~QuietDevice() = default;
  // Whether its last deadline fired while every thread waited, woke none, and no thread has
  // been readied since. Kernel lock held.
  virtual bool quiet() const = 0;
  // The first tick at which the device must run as usual because it brings something new
  // (the front end's next script event, say); UINT64_MAX when nothing is due.
  virtual uint64_t mustRunAt() const = 0;
  // Accounts for its deadlines before `tick` as if each had fired and woken nobody, leaving
  // the last few to fire as usual; false when there were too few to be worth it. Called with
  // the kernel lock held, in virtual time only, when every quiet device is quiet.
  virtual bool skipBefore(uint64_t tick) = 0;
};

}  // namespace quill::sim

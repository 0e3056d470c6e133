// Kernel configuration memory (0x1FF80000) and the shared page (0x1FF81000): one host memory
// object, mapped read-only into the process and writable for the kernel, so a stray write by
// the process faults as on the console. The process's mappings belong to its memory, which
// gives them back when it goes.
//
// Configuration memory, as far as the process reads it:
//   +0x00  u32  kernel version: revision, minor, major in bytes 1 to 3
//   +0x40  u32  application region size      +0x44  u32  system region size
//   +0x48  u32  base region size
//   +0x60  u32  FIRM version, as the kernel's
// Shared page:
//   +0x00  u32  date/time selector: bit 0 picks the current record
//   +0x04  u8   running hardware (1: retail console)
//   +0x66  u8   Wi-Fi signal strength, 0 (none) to 3
//   +0x80  f32  3D slider position, 0.0 (down) to 1.0 (up)
//   +0x20  record 0: u64 milliseconds since 1900-01-01, u64 tick of that update
//   +0x40  record 1: the same
#pragma once

#include <cstdint>

#include "sim/kernel/process_memory.h"

namespace quill::sim {

class SystemPages {
 public:
  SystemPages(const RegionSizes& sizes, GuestMemory& process);
  ~SystemPages();
  SystemPages(const SystemPages&) = delete;
  SystemPages& operator=(const SystemPages&) = delete;

  // Publishes a new date/time: writes the record that is not current, then flips the
  // selector, so a reader that re-checks the selector never sees a torn record.
  void setDateTime(uint64_t msSince1900, uint64_t tick);
  void setWifiStrength(uint8_t level);
  void set3DSlider(float position);

 private:
  int fd_;
  uint8_t* kernelView_;
};

}  // namespace quill::sim

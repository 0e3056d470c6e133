// Where things live in the simulated process's address space: the console's addresses, plus
// the simulator's own choices (loader page, host stack pool) in ranges the console leaves free.
#pragma once

#include <cstdint>

namespace quill::sim::addr {

constexpr uint32_t kPageSize = 0x1000;

constexpr uint32_t kHeapBase = 0x08000000;  // application heap (svcControlMemory MEMOP_ALLOC)
constexpr uint32_t kHeapEnd = 0x10000000;
constexpr uint32_t kMappableBase = 0x10000000;  // shared memory blocks are mapped here
constexpr uint32_t kMappableEnd = 0x14000000;
constexpr uint32_t kLinearBase = 0x14000000;  // linear heap (MEMOP_ALLOC_LINEAR), kernel-chosen
constexpr uint32_t kLinearEnd = 0x1C000000;
constexpr uint32_t kLoaderPage = 0x1E800000;  // the loader's service list and argument list
constexpr uint32_t kLoaderPageSize = 0x10000;
constexpr uint32_t kVramBase = 0x1F000000;
constexpr uint32_t kVramSize = 0x00600000;
constexpr uint32_t kConfigMem = 0x1FF80000;   // kernel configuration memory (read-only)
constexpr uint32_t kSharedPage = 0x1FF81000;  // kernel shared page (read-only)
constexpr uint32_t kTlsBase = 0x1FF82000;     // thread local storage pages, 0x200 bytes each
constexpr uint32_t kTlsSlotSize = 0x200;
constexpr uint32_t kTlsSlots = 64;

// Kept reserved (inaccessible) as a whole so no host allocation lands among the regions.
constexpr uint32_t kReservedBase = 0x08000000;
constexpr uint32_t kReservedEnd = 0x20000000;

// Host stacks of simulated threads.
constexpr uint32_t kStackPoolBase = 0x20000000;
constexpr uint32_t kStackPoolEnd = 0x30000000;

}  // namespace quill::sim::addr

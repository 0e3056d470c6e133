// Host memory mappings at fixed (console) addresses. Every call checks that the mapping landed
// exactly where asked; a failure is fatal for the simulator, since it cannot run the process
// at the wrong addresses.
//
// The kernel itself maps process memory only through GuestMemory, which sets the protection
// here and records it in one step; the functions below are its tools, and the reservations'.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill::sim::host {

// Reserves [base, base + size) inaccessible; fails if anything is mapped there already.
void reserve(uintptr_t base, size_t size);
// Replaces part of a reservation with fresh zeroed memory of the given protection.
void commit(uintptr_t base, size_t size, int prot);
// Maps `size` bytes of the memory object `fd`, from `offset`, at `base` (over a reservation).
void mapShared(int fd, off_t offset, uintptr_t base, size_t size, int prot);
// Gives a committed range back to the reservation.
void decommit(uintptr_t base, size_t size);
// Releases a reservation entirely.
void unreserve(uintptr_t base, size_t size);

// Creates an anonymous memory object of `size` bytes.
int createMemoryObject(const char* name, size_t size);

// A range of pages and the protection the host enforces on it (PROT_*).
struct Protection {
  uintptr_t base = 0;
  size_t size = 0;
  int prot = 0;
};
// What the host enforces on the mapped parts of [base, base + size), clipped to that range, in
// address order; unmapped parts are left out. Read from the kernel's own account of the
// process's mappings (/proc/self/maps), so it is what a load or store there would meet.
std::vector<Protection> protections(uintptr_t base, size_t size);

}  // namespace quill::sim::host

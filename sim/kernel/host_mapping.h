// Host memory mappings at fixed (console) addresses. Every call checks that the mapping landed
// exactly where asked; a failure is fatal for the simulator, since it cannot run the process
// at the wrong addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill::sim::host {

// Reserves [base, base + size) inaccessible; fails if anything is mapped there already.
void reserve(uintptr_t base, size_t size);
// Replaces part of a reservation with fresh zeroed memory of the given protection.
void commit(uintptr_t base, size_t size, int prot);
// Maps `size` bytes of the memory object `fd` at `base` (over a reservation).
void mapShared(int fd, uintptr_t base, size_t size, int prot);
// Gives a committed range back to the reservation.
void decommit(uintptr_t base, size_t size);
// Releases a reservation entirely.
void unreserve(uintptr_t base, size_t size);

// Creates an anonymous memory object of `size` bytes.
int createMemoryObject(const char* name, size_t size);

}  // namespace quill::sim::host

/*
 * Maps, replaces and releases ranges of host address space at fixed addresses, and reports their
 * protection. reserve() claims a range as inaccessible; commit() and mapShared() lay usable pages
 * over it, and decommit() puts inaccessible ones back. These four go through mapAt(), where a
 * mapping that fails ends the process with a message, so callers get no error to handle.
 */
#include "sim/kernel/host_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quill::sim::host {

namespace {

[[noreturn]] void fail(const char* what, uintptr_t base, size_t size) {
  char buf[128];
  const char* reason = strerror_r(errno, buf, sizeof buf);
  std::fprintf(stderr, "simulator: cannot %s 0x%08lx..0x%08lx: %s\n", what,
               static_cast<unsigned long>(base), static_cast<unsigned long>(base + size), reason);
  std::abort();
}

void mapAt(uintptr_t base, size_t size, int prot, int flags, int fd, off_t offset,
           const char* what) {
  void* want = reinterpret_cast<void*>(base);
  void* got = mmap(want, size, prot, flags, fd, offset);
  if (got == MAP_FAILED) fail(what, base, size);
  // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a hint and may map
  // elsewhere. errno is set by hand because mmap itself succeeded.
  if (got != want) {
    munmap(got, size);
    errno = EEXIST;
    fail(what, base, size);
  }
}

}  // namespace

void reserve(uintptr_t base, size_t size) {
  // NOREPLACE makes this fail where something is already mapped, while the plain MAP_FIXED calls
  // below replace what they cover.
  mapAt(base, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
        -1, 0, "reserve");
}

void commit(uintptr_t base, size_t size, int prot) {
  mapAt(base, size, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0, "commit");
}

void mapShared(int fd, off_t offset, uintptr_t base, size_t size, int prot) {
  mapAt(base, size, prot, MAP_SHARED | MAP_FIXED, fd, offset, "map");
}

// Mapping over the range, rather than calling munmap(), drops its pages yet leaves no gap for
// another host allocation to land in.
void decommit(uintptr_t base, size_t size) {
  mapAt(base, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0,
        "decommit");
}

void unreserve(uintptr_t base, size_t size) {
  if (munmap(reinterpret_cast<void*>(base), size) != 0) fail("unmap", base, size);
}

int createMemoryObject(const char* name, size_t size) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  // ftruncate() grows the new, empty object to `size` zero bytes; closing the descriptor is up to
  // the caller.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) fail("create memory object", 0, size);
  return fd;
}

std::vector<Protection> protections(uintptr_t base, size_t size) {
  std::vector<Protection> out;
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) fail("read the protections of", base, size);
  const uintptr_t end = base + size;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, maps) > 0) {
    uintptr_t lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &lo, &hi, perms) != 3) continue;
    if (hi <= base || lo >= end) continue;
    const int prot = (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                     (perms[2] == 'x' ? PROT_EXEC : 0);
    // A mapping may reach past the range asked for: 0x1000-0x3000 against 0x2000-0x4000 is
    // reported as 0x2000 with size 0x1000.
    lo = std::max(lo, base);
    hi = std::min(hi, end);
    out.push_back({lo, hi - lo, prot});
  }
  std::free(line);
  std::fclose(maps);
  return out;
}

}  // namespace quill::sim::host

// One record of permissions: what the kernel believes about the process's memory is what the
// host enforces. A kernel write aimed at memory the process may only read gets an error result
// and ends the run with the bad-address status, instead of a fault that would take the
// simulator down with the kernel lock held.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "sim/host/host_threads.h"
#include "sim/kernel/host_mapping.h"
#include "sim/kernel/kernel.h"
#include "sim/kernel/result_codes.h"
#include "sim/kernel/run_status.h"
#include "tests/kernel/echo_service.h"
#include "tests/kernel/harness.h"
#include "tests/support/guest.h"

// The image's list of constructors: pointers the host program loader fills in and then makes
// read-only (RELRO), in the same pages as the image's other relocated constants.
extern "C" void (*__init_array_start[])();

namespace quill::test {
namespace {

namespace rc = sim::rc;

// 16 bytes each: the most any write below puts there.
const int32_t kConstWords[4] = {5, 5, 5, 5};
int32_t gMutableWords[4] = {5, 5, 5, 5};
constexpr uint32_t kReadOnlyPage = 0x08100000;
constexpr uint32_t kWritablePage = 0x08200000;
constexpr uint32_t kAlloc = 3, kFree = 1, kRead = 1, kReadWrite = 3;

uint32_t word(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

int32_t controlMemory(uint32_t op, uint32_t addr, uint32_t size, uint32_t perm) {
  return svc(0x01, {op, addr, 0, size, perm}).sword(0);
}

// The heap pages the targets below need: one committed read-only, one writable.
void commitHeapPages() {
  ASSERT_EQ(controlMemory(kAlloc, kReadOnlyPage, 0x1000, kRead), 0);
  ASSERT_EQ(controlMemory(kAlloc, kWritablePage, 0x1000, kReadWrite), 0);
}

struct Target {
  const char* name;
  uintptr_t (*address)();
  bool writable;
};
const Target kTargets[] = {
    {"a static const word", [] { return reinterpret_cast<uintptr_t>(kConstWords); }, false},
    {"the image's relocated constants",
     [] { return reinterpret_cast<uintptr_t>(__init_array_start); }, false},
    {"a heap page committed read-only", [] { return uintptr_t{kReadOnlyPage}; }, false},
    // The same writes where they are allowed, so a refusal above is the permission's doing.
    {"a global", [] { return reinterpret_cast<uintptr_t>(gMutableWords); }, true},
    {"a writable heap page", [] { return uintptr_t{kWritablePage}; }, true},
};

int32_t arbiterDecrement(uintptr_t target) {
  uint32_t arb;
  createArbiter(arb);
  const int32_t result = arbitrate(arb, reinterpret_cast<int32_t*>(target),
                                   kDecrementAndWaitIfLessThanTimeout, INT32_MAX, 0);
  closeHandle(arb);
  return result;
}

int32_t replyStaticBuffer(uintptr_t target) {
  static const char kText[] = "hello";
  uint32_t session, ev;
  connectToPort("test:echo", session);
  createEvent(kSticky, ev);
  uint32_t* receive = commandBuffer() + 0x40;  // +0x180 of the page
  receive[0] = (16u << 14) | 0x2;
  receive[1] = static_cast<uint32_t>(target);
  setWords({0x00020004, 0x00000000, ev, (sizeof kText << 14) | (1u << 10) | 0x2, word(kText)});
  const int32_t result = sendRequest(session);
  closeHandle(ev);
  closeHandle(session);
  return result;
}

int32_t lentWriteBuffer(uintptr_t target) {
  uint32_t session;
  connectToPort("test:echo", session);
  setWords({0x00040002, (16u << 4) | 0xC, static_cast<uint32_t>(target)});
  const int32_t result = sendRequest(session);
  closeHandle(session);
  return result;
}

struct Write {
  const char* name;
  const char* refusalNames;  // what the bad-address line calls the target
  int32_t (*write)(uintptr_t);
  int32_t allowed;  // the result where the write is allowed
};
const Write kWrites[] = {
    {"arbiter decrement", "arbitration word", arbiterDecrement, rc::kTimeout},
    {"reply static buffer", "receive buffer", replyStaticBuffer, rc::kSuccess},
    {"lent write buffer", "buffer", lentWriteBuffer, rc::kSuccess},
};

KernelRunOptions keepGoing() {
  KernelRunOptions o = withServices();
  o.endOnBadAddress = false;
  return o;
}

TEST(Permissions, KernelWritesGetAnErrorWhereTheProcessMayOnlyRead) {
  const KernelRun run = runOnKernel(
      [] {
        commitHeapPages();
        for (const Write& w : kWrites) {
          for (const Target& t : kTargets) {
            SCOPED_TRACE(std::string(w.name) + " on " + t.name);
            uint8_t before[16], after[16];
            std::memcpy(before, reinterpret_cast<const void*>(t.address()), sizeof before);
            EXPECT_EQ(w.write(t.address()), t.writable ? w.allowed : rc::kInvalidPointer);
            std::memcpy(after, reinterpret_cast<const void*>(t.address()), sizeof after);
            if (!t.writable) EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
          }
        }
      },
      keepGoing());
  EXPECT_EQ(run.end.status, sim::kEnded) << run.end.message;
}

TEST(Permissions, AKernelWriteToReadOnlyMemoryEndsTheRunNamingIt) {
  for (const Write& w : kWrites) {
    for (const Target& t : kTargets) {
      if (t.writable) continue;
      SCOPED_TRACE(std::string(w.name) + " on " + t.name);
      const KernelRun run = runOnKernel(
          [&] {
            commitHeapPages();
            w.write(t.address());
            ADD_FAILURE() << "the run should have ended";
          },
          withServices());
      EXPECT_EQ(run.end.status, sim::kBadAddress);
      EXPECT_NE(run.end.message.find(std::string("bad address: ") + w.refusalNames + " 0x"),
                std::string::npos)
          << run.end.message;
    }
  }
}

int hostProt(uint32_t perm) {
  return ((perm & sim::kPermRead) ? PROT_READ : 0) | ((perm & sim::kPermWrite) ? PROT_WRITE : 0) |
         ((perm & sim::kPermExecute) ? PROT_EXEC : 0);
}

// Every recorded region is mapped on the host, without a gap, with at least the access the
// record grants.
void checkRecordAgainstHost(const sim::GuestMemory& memory) {
  for (const auto& [base, region] : memory.regions()) {
    SCOPED_TRACE(region.name);
    uintptr_t covered = base;
    for (const sim::host::Protection& p : sim::host::protections(base, region.size)) {
      EXPECT_EQ(p.base, covered) << "a gap in the host mapping";
      EXPECT_EQ(p.prot & hostProt(region.perm), hostProt(region.perm))
          << std::hex << "0x" << p.base << " is less accessible than recorded";
      covered = p.base + p.size;
    }
    EXPECT_EQ(covered, region.end());
  }
}

TEST(Permissions, TheRecordGrantsNoMoreThanTheHostEnforces) {
  runOnKernel(
      [] {
        commitHeapPages();
        ASSERT_EQ(controlMemory(0x10003, 0, 0x2000, kReadWrite), 0);  // linear heap
        // Three pages with the middle one given back: the record keeps both ends.
        ASSERT_EQ(controlMemory(kAlloc, 0x08300000, 0x3000, kReadWrite), 0);
        ASSERT_EQ(controlMemory(kFree, 0x08301000, 0x1000, 0), 0);
        uint32_t session;
        connectToPort("test:echo", session);
        setWords({0x00030040, 0});
        ASSERT_EQ(sendRequest(session), 0);
        ASSERT_EQ(svc(0x1F, {commandBuffer()[3], 0x10000000, kRead, 0x10000000}).sword(0), 0);
        std::function<void()> nothing = [] {};
        uint32_t thread;
        ASSERT_EQ(spawn(&nothing, 0x30, 0, thread), 0);
        ASSERT_EQ(waitOne(thread, kForever), 0);

        const sim::GuestMemory& memory =
            sim::HostThreadBackend::currentKernel()->process().memory.guest();
        {
          quill::test::HostMemory host;  // the check reads the host's /proc/self/maps
          checkRecordAgainstHost(memory);
        }

        struct Expect {
          const char* what;
          uintptr_t address;
          uint32_t perm;
        } expected[] = {
            {"code", reinterpret_cast<uintptr_t>(&checkRecordAgainstHost),
             sim::kPermRead | sim::kPermExecute},
            {"read-only data", reinterpret_cast<uintptr_t>(kConstWords), sim::kPermRead},
            {"relocated constants", reinterpret_cast<uintptr_t>(__init_array_start),
             sim::kPermRead},
            {"data", reinterpret_cast<uintptr_t>(gMutableWords), sim::kPermRead | sim::kPermWrite},
            {"read-only heap", kReadOnlyPage, sim::kPermRead},
            {"writable heap", kWritablePage, sim::kPermRead | sim::kPermWrite},
            {"read-only shared memory", 0x10000000, sim::kPermRead},
            {"configuration memory", 0x1FF80000, sim::kPermRead},
            {"heap before the freed page", 0x08300000, sim::kPermRead | sim::kPermWrite},
            {"heap after the freed page", 0x08302000, sim::kPermRead | sim::kPermWrite},
        };
        for (const Expect& e : expected) {
          const sim::Region* r = memory.find(e.address);
          ASSERT_NE(r, nullptr) << e.what;
          EXPECT_EQ(r->perm, e.perm) << e.what << " (" << r->name << ")";
        }
        EXPECT_EQ(memory.find(0x08301000), nullptr) << "the freed page";
      },
      withServices());
}

}  // namespace
}  // namespace quill::test

// Kernel calls on the host: each call loads the console's registers for it into a frame, enters
// the simulator's kernel, and reads its outputs back from the same registers, exactly as the
// console's stubs do around the svc instruction. Registers a call does not use are 0.
//
// The console's registers are 32 bits. Numbers go in as 32-bit words (a negative one must not
// spread into the upper half); pointers go in whole, so that the kernel sees, and refuses, one
// that does not fit instead of a cut-down one that names some other address.
#include <3ds/svc.h>

#include <initializer_list>

#include "system/host/edge.h"

namespace {

// The value-initialised frame is what keeps the rule that unused registers are 0. The same frame
// carries inputs in and outputs back, so after the call its slots must be read as outputs.
struct Registers {
  QuillSvcFrame frame{};

  // Cutting to 32 bits and then reading as signed keeps the console's sign: a register holding
  // 0xD8E007F7 becomes a negative Result, which is what R_FAILED tests for.
  Result result() const { return static_cast<Result>(static_cast<u32>(frame.r[0])); }
  u32 word(int i) const { return static_cast<u32>(frame.r[i]); }
};

// Loads r0, r1, ... with `inputs` in order and makes kernel call `number`.
Registers kernelCall(u32 number, std::initializer_list<uintptr_t> inputs = {}) {
  Registers regs;
  int i = 0;
  // Position in the list is the register number, so a register a call skips needs an explicit 0 in
  // its place. The list must fit the frame's registers; the longest here, in svcArbitrateAddress,
  // has six.
  for (uintptr_t value : inputs) regs.frame.r[i++] = value;
  __quill_host_svc(number, &regs.frame);
  return regs;
}

// A 64-bit time travels as two 32-bit words. 5000000000 ns is 0x12A05F200, so low gives 0x2A05F200
// and high gives 1; for -1 both give 0xFFFFFFFF.
uintptr_t low(s64 value) {
  return static_cast<u32>(static_cast<u64>(value));
}

uintptr_t high(s64 value) {
  return static_cast<u32>(static_cast<u64>(value) >> 32);
}

uintptr_t address(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

}  // namespace

extern "C" {

// r1 goes in as addr0 and is read back as the output. Like the other calls with an output pointer,
// this one stores through it even when the call fails, so the pointer must be valid and the result
// must be checked before the value is used.
Result svcControlMemory(u32* addr_out, u32 addr0, u32 addr1, u32 size, MemOp op, MemPerm perm) {
  Registers out =
      kernelCall(0x01, {static_cast<u32>(op), addr0, addr1, size, static_cast<u32>(perm)});
  *addr_out = out.word(1);
  return out.result();
}

// The address goes in r2, behind two zeros. The outputs fill r1 to r5: four words for info in
// member order, then the page flags.
Result svcQueryMemory(MemInfo* info, PageInfo* out, u32 addr) {
  Registers regs = kernelCall(0x02, {0, 0, addr});
  *info = {regs.word(1), regs.word(2), regs.word(3), regs.word(4)};
  out->flags = regs.word(5);
  return regs.result();
}

void svcExitProcess(void) {
  kernelCall(0x03);
  __builtin_trap();  // the kernel never returns from this call
}

// The priority comes first in the registers although it is a late parameter. Negative priorities
// and processor numbers stay 32-bit words, so -2 goes in as 0xFFFFFFFE, while the entry point,
// argument and stack top go in whole.
Result svcCreateThread(Handle* thread, ThreadFunc entrypoint, void* arg, u32* stack_top,
                       s32 thread_priority, s32 processor_id) {
  Registers out =
      kernelCall(0x08, {static_cast<u32>(thread_priority), reinterpret_cast<uintptr_t>(entrypoint),
                        address(arg), address(stack_top), static_cast<u32>(processor_id)});
  *thread = out.word(1);
  return out.result();
}

void svcExitThread(void) {
  kernelCall(0x09);
  __builtin_trap();  // the kernel never returns from this call
}

void svcSleepThread(s64 ns) {
  kernelCall(0x0A, {low(ns), high(ns)});
}

Result svcGetThreadPriority(s32* out, Handle handle) {
  Registers regs = kernelCall(0x0B, {0, handle});
  *out = static_cast<s32>(regs.word(1));
  return regs.result();
}

Result svcSetThreadPriority(Handle thread, s32 prio) {
  return kernelCall(0x0C, {thread, static_cast<u32>(prio)}).result();
}

Result svcCreateMutex(Handle* mutex, bool initially_locked) {
  Registers regs = kernelCall(0x13, {0, initially_locked ? 1u : 0u});
  *mutex = regs.word(1);
  return regs.result();
}

Result svcReleaseMutex(Handle handle) {
  return kernelCall(0x14, {handle}).result();
}

Result svcCreateSemaphore(Handle* semaphore, s32 initial_count, s32 max_count) {
  Registers regs =
      kernelCall(0x15, {0, static_cast<u32>(initial_count), static_cast<u32>(max_count)});
  *semaphore = regs.word(1);
  return regs.result();
}

Result svcReleaseSemaphore(s32* count, Handle semaphore, s32 release_count) {
  Registers regs = kernelCall(0x16, {0, semaphore, static_cast<u32>(release_count)});
  *count = static_cast<s32>(regs.word(1));
  return regs.result();
}

Result svcCreateEvent(Handle* event, ResetType reset_type) {
  Registers out = kernelCall(0x17, {0, static_cast<u32>(reset_type)});
  *event = out.word(1);
  return out.result();
}

Result svcSignalEvent(Handle handle) {
  return kernelCall(0x18, {handle}).result();
}

Result svcClearEvent(Handle handle) {
  return kernelCall(0x19, {handle}).result();
}

Result svcCreateTimer(Handle* timer, ResetType reset_type) {
  Registers regs = kernelCall(0x1A, {0, static_cast<u32>(reset_type)});
  *timer = regs.word(1);
  return regs.result();
}

// The register order differs from the parameter order: the halves of interval enclose those of
// initial. With initial 5000000000 and interval 1, r1 to r4 hold 1, 0x2A05F200, 1 and 0.
Result svcSetTimer(Handle timer, s64 initial, s64 interval) {
  return kernelCall(0x1B, {timer, low(interval), low(initial), high(initial), high(interval)})
      .result();
}

Result svcCancelTimer(Handle timer) {
  return kernelCall(0x1C, {timer}).result();
}

Result svcClearTimer(Handle timer) {
  return kernelCall(0x1D, {timer}).result();
}

Result svcMapMemoryBlock(Handle memblock, u32 addr, MemPerm my_perm, MemPerm other_perm) {
  return kernelCall(0x1F, {memblock, addr, static_cast<u32>(my_perm), static_cast<u32>(other_perm)})
      .result();
}

Result svcUnmapMemoryBlock(Handle memblock, u32 addr) {
  return kernelCall(0x20, {memblock, addr}).result();
}

Result svcCreateAddressArbiter(Handle* arbiter) {
  Registers out = kernelCall(0x21);
  *arbiter = out.word(1);
  return out.result();
}

Result svcArbitrateAddress(Handle arbiter, uintptr_t addr, ArbitrationType type, s32 value,
                           s64 timeout_ns) {
  return kernelCall(0x22, {arbiter, addr, static_cast<u32>(type), static_cast<u32>(value),
                           low(timeout_ns), high(timeout_ns)})
      .result();
}

Result svcCloseHandle(Handle handle) {
  return kernelCall(0x23, {handle}).result();
}

// r1 stays 0 because the timeout sits in r2 and r3. A timeout of 0 only polls, which
// threadReapDetached relies on to test whether a thread has ended.
Result svcWaitSynchronization(Handle handle, s64 nanoseconds) {
  return kernelCall(0x24, {handle, 0, low(nanoseconds), high(nanoseconds)}).result();
}

// The timeout is split around the other inputs, low half in r0 and high half in r4.
Result svcWaitSynchronizationN(s32* out, const Handle* handles, s32 handles_num, bool wait_all,
                               s64 nanoseconds) {
  Registers regs =
      kernelCall(0x25, {low(nanoseconds), address(handles), static_cast<u32>(handles_num),
                        wait_all ? 1u : 0u, high(nanoseconds)});
  *out = static_cast<s32>(regs.word(1));
  return regs.result();
}

Result svcDuplicateHandle(Handle* out, Handle original) {
  Registers regs = kernelCall(0x27, {0, original});
  *out = regs.word(1);
  return regs.result();
}

u64 svcGetSystemTick(void) {
  Registers out = kernelCall(0x28);
  // This call has no result code: r0 is the low half of the tick. Each word is widened before the
  // shift, since shifting a 32-bit value by 32 is undefined; r0 = 5 and r1 = 1 give 0x100000005.
  return static_cast<u64>(out.word(0)) | static_cast<u64>(out.word(1)) << 32;
}

// r0 holds the result, so the 64-bit value comes back in r1 (low) and r2 (high), over the inputs.
Result svcGetSystemInfo(s64* out, u32 type, s32 param) {
  Registers regs = kernelCall(0x2A, {0, type, static_cast<u32>(param)});
  *out = static_cast<s64>(static_cast<u64>(regs.word(1)) | static_cast<u64>(regs.word(2)) << 32);
  return regs.result();
}

Result svcConnectToPort(volatile Handle* out, const char* portName) {
  Registers regs = kernelCall(0x2D, {0, address(portName)});
  *out = regs.word(1);
  return regs.result();
}

Result svcSendSyncRequest(Handle session) {
  return kernelCall(0x32, {session}).result();
}

Result svcGetProcessId(u32* out, Handle handle) {
  Registers regs = kernelCall(0x35, {0, handle});
  *out = regs.word(1);
  return regs.result();
}

Result svcGetThreadId(u32* out, Handle handle) {
  Registers regs = kernelCall(0x37, {0, handle});
  *out = regs.word(1);
  return regs.result();
}

void svcBreak(UserBreakType breakReason) {
  kernelCall(0x3C, {static_cast<u32>(breakReason), 0, 0});
  __builtin_trap();  // the kernel never returns from this call
}

// Same kernel call as svcBreak, with r1 and r2 naming the data instead of being 0.
void svcBreakWithData(UserBreakType breakReason, const void* data, u32 size) {
  kernelCall(0x3C, {static_cast<u32>(breakReason), address(data), size});
  __builtin_trap();
}

// The length is passed explicitly, so the text needs no terminator; __quillrt_panic hands over a
// buffer without one.
Result svcOutputDebugString(const char* str, s32 length) {
  return kernelCall(0x3D, {address(str), static_cast<u32>(length)}).result();
}

}  // extern "C"

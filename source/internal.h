// Declarations shared by the runtime's own modules, and the few records the spine tests look
// into. Not a public header: apps never include it.
#pragma once

#include <3ds/libc_hooks.h>
#include <3ds/os.h>
#include <3ds/svc.h>
#include <3ds/synchronization.h>
#include <3ds/thread.h>
#include <3ds/types.h>

// --- Thread variables -------------------------------------------------------------------------

// Bytes "$VT!": the thread's variables below are valid.
constexpr u32 THREADVARS_MAGIC = 0x21545624;

// The start of every thread's local storage page (the IPC command buffer follows at +0x80).
struct ThreadVars {
  u32 magic;
  Thread thread_ptr;     // the thread's record; null for the main thread
  struct _reent* reent;  // the thread's reentrancy record
  void* tls_tp;          // thread pointer: 8 bytes below the thread's thread-local block
  u32 fs_magic;          // kept by the file-system client; start-up leaves them alone
  Handle fs_session;
  bool fs_sdmc;
};
static_assert(sizeof(ThreadVars) <= 0x80, "thread variables must end before the command buffer");
#if defined(__arm__)
// __aeabi_read_tp reads tls_tp at this offset.
static_assert(__builtin_offsetof(ThreadVars, tls_tp) == 12, "readtp.s reads tls_tp at +12");
#endif

static inline ThreadVars* getThreadVars() {
  return static_cast<ThreadVars*>(getThreadLocalStorage());
}

// --- Locks ------------------------------------------------------------------------------------

// A LightLock held for a scope.
class HeldLightLock {
 public:
  explicit HeldLightLock(LightLock* lock) : lock_(lock) { LightLock_Lock(lock_); }
  ~HeldLightLock() { LightLock_Unlock(lock_); }
  HeldLightLock(const HeldLightLock&) = delete;
  HeldLightLock& operator=(const HeldLightLock&) = delete;

 private:
  LightLock* lock_;
};

// --- Threads ----------------------------------------------------------------------------------

struct Thread_tag {
  Handle handle;  // stored once svcCreateThread has answered; 0 until then
  ThreadFunc ep;
  void* arg;
  int rc;
  u8 flags;  // THREAD_DETACHED | THREAD_FINISHED, changed atomically
  struct _reent reent;
  void* stacktop;        // initial stack pointer and start of the thread-local block
  Thread_tag* reapNext;  // link in the list of ended detached threads
};

// The record's share of a thread's allocation; the stack follows, so this keeps it 8-aligned.
// The record's flags. Whichever of threadExit and threadDetach sets the second one lists a
// detached thread for reaping, so it is listed exactly once however the two race.
constexpr u8 THREAD_DETACHED = 1;
constexpr u8 THREAD_FINISHED = 2;

constexpr size_t THREAD_RECORD_SIZE = (sizeof(Thread_tag) + 7) & ~size_t{7};

// Detached threads that have ended (or are ending) and wait for their handle to be closed and
// their allocation released. Empty when the process starts.
extern Thread threadReapList;

// Closes and releases every detached thread whose kernel thread has ended.
void threadReapDetached();

extern "C" {
// Where a created thread starts (system/<target>/thread_start): it calls __quillrt_threadBegin,
// which sets the thread up and runs it.
void __quillrt_threadStart(void* thread);
[[noreturn]] void __quillrt_threadBegin(void* thread);
}

// Gives a zeroed reentrancy record the runtime library's initial state for a new thread.
void __quillrt_initReent(struct _reent* reent);
#if !defined(__arm__)
// Points a record at the process's standard streams, which write through devoptab_list, and
// installs them as the host C library's stdout and stderr (standard_streams.cpp).
void __quillrt_routeStandardStreams(struct _reent* reent);
// Gives the host C library its own stdout and stderr back.
void __quillrt_restoreStandardStreams();
#endif

// --- Stopping --------------------------------------------------------------------------------

// Writes why the process cannot go on to the debug output, then stops it in
// svcBreak(USERBREAK_PANIC). A "%x" in `why` stands for `value` in hex.
[[noreturn]] void __quillrt_panic(const char* why, u32 value = 0);

extern "C" {
// Lets the calling thread alone take the process down; any other waits for good
// (claimExit.cpp).
void __quillrt_claimExit(void);
// Ends the process for a signal nothing handles, naming the call that raised it
// (signalled.cpp).
[[noreturn]] void __quillrt_signalled(int signal, const void* caller);
#if defined(__arm__)
// The app's call of abort, raise or assert whose signal is being delivered
// (arm/newlib_signals.cpp).
extern const void* __quillrt_signalCaller;
#endif
}

// --- Start-up ---------------------------------------------------------------------------------

extern "C" {

// Link-time bounds of the thread-local data (on the host: an empty block, see tls_bounds.S).
extern char __tdata_lma[], __tdata_lma_end[], __tls_start[], __tls_end[];

extern int __system_argc;
extern char** __system_argv;
extern voidfn __system_retAddr;
extern u32 __vexo_heap, __vexo_heap_size;
extern u32 __vexo_linear_heap, __vexo_linear_heap_size;
extern char* fake_heap_start;
extern char* fake_heap_end;
extern u32 __stacksize__;
// The stack pointer at entry and the return address into the entry code.
extern uintptr_t saved_stack[2];

// What start-up did to the machine. On the console these are the values it acted on; on the
// host, where the program loader and the C library own the machine, they are what it would
// have done, computed the same way.
struct StartupRecord {
  uintptr_t bssStart;      // ClearMem's start
  u32 bssClearLength;      // ClearMem's length, a whole number of words
  uintptr_t mainStackTop;  // the main thread's stack top in the application heap
};
extern StartupRecord __quillrt_startup;
#if defined(__arm__)
static_assert(__builtin_offsetof(StartupRecord, bssClearLength) == 4, "crt0.s stores it at +4");
#endif

void ClearMem(void* start, u32 length);
void __quillrt_init(voidfn retAddr);
void __system_initSyscalls(void);
void __system_allocateHeaps(void);
void __system_initArgv(void);
// Places the main thread's stack above the argument copy and returns its top, which is also
// where the runtime library's heap now begins.
uintptr_t __system_placeMainStack(void);

void __appInit(void);
void __appExit(void);
void __vexo_exit(int rc) __attribute__((noreturn));
void __quillrt_exit(int rc) __attribute__((noreturn));

}  // extern "C"

// Microseconds since 1970 split as gettimeofday reports them, from a date/time record and the
// tick at which it is read.
void timeOfDayFromRecord(const datetime_t& record, u64 now, struct timeval* tp);

// Runs each simulated thread on a host thread, natively, on a stack from a pool at
// 0x20000000-0x30000000 (below 4 GiB, so addresses on it fit the console's 32-bit words),
// with an inaccessible guard page under each stack. A host thread whose simulated thread has
// ended waits to run the next one, since creating host threads costs far more than handing
// one over.
//
// Principle of operation: leaving guest code
//
// A simulated thread leaves the app's code for good in one of three ways, all ending in the
// same siglongjmp to the outermost frame of its host thread, so no simulator frame is skipped:
//   - its kernel call says so (it exited, or the run is over): leaveCurrent();
//   - it faults in app code: the fault handler reports the crash and leaves (guest_signals.cpp);
//   - the run ended while it runs app code without calling the kernel (a thread spinning on
//     the other core): joinAll() sends it the stop signal until it has left.
// The last two arrive as signals, which may interrupt any code. A thread therefore says when it
// runs guest code (runsGuest(): a thread-local flag written only by the thread itself, so its
// own signal handler reads it race-free) and a signal leaves only from there, never from the
// simulator's own code, which may hold the kernel lock. Guest code that has called into a shared
// library (the host C library, say) may hold that library's locks: the stop signal waits for it to
// come back into the executable's own code, and leaves from the library only after kForceAfter.
#pragma once

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/kernel/kernel.h"
#include "sim/kernel/run_token.h"

namespace quill::sim {

class HostThreadBackend final : public ThreadBackend {
 public:
  HostThreadBackend();
  ~HostThreadBackend() override;

  bool launch(Kernel& kernel, const std::shared_ptr<KThread>& t) override;
  void joinAll() override;
  bool validEntry(const GuestMemory& memory, uintptr_t entry) const override;

  // The kernel of the calling simulated thread, or null on any other host thread.
  static Kernel* currentKernel();
  // The calling thread moves from app code into the simulator (a kernel call, the loader's
  // return), and back. Returning leaves at once when the run ended meanwhile.
  static void enterSimulator();
  static void returnToGuest();
  // Leaves the calling simulated thread's guest code for good (its kernel state must
  // already say so); does not return.
  [[noreturn]] static void leaveCurrent();

  struct HostThread {
    HostThreadBackend* backend = nullptr;
    Kernel* kernel = nullptr;
    std::shared_ptr<KThread> thread;  // the simulated thread it runs, null while idle
    pthread_t pthread{};
    uintptr_t stack = 0;
    sigjmp_buf exit;
    std::atomic<bool> stop{false};   // the run is over: leave guest code
    std::atomic<bool> force{false};  // leave even from a shared library's code
    RunToken assigned;               // released when a simulated thread is handed over
    bool quit = false;               // guarded by the backend's mutex
  };
  // The calling host thread's record, or null on a thread the backend did not start.
  static HostThread* self();
  // Whether the calling thread runs guest code. One flag serves the signal handlers and the
  // runtime's C library layer (__quill_host_in_process, edge.h), which serves guest code the
  // process's heap, clock and exit.
  static void setInGuest(bool inGuest);
  static bool runsGuest();

 private:
  static void* threadMain(void* arg);
  bool retire(HostThread* h);
  void stopAndJoin(HostThread& h);
  uintptr_t slotBase(size_t slot) const;

  size_t stackSize_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HostThread>> threads_;
  std::vector<HostThread*> idle_;
  bool quitting_ = false;
};

}  // namespace quill::sim

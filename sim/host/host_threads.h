// Runs each simulated thread on a host thread, natively, on a stack from a pool at
// 0x20000000-0x30000000 (below 4 GiB, so addresses on it fit the console's 32-bit words),
// with an inaccessible guard page under each stack. A host thread whose simulated thread has
// ended waits to run the next one, since creating host threads costs far more than handing
// one over.
#pragma once

#include <setjmp.h>

#include <atomic>
#include <memory>
#include <mutex>

#include <vector>
#include "sim/kernel/run_token.h"

#include "sim/kernel/kernel.h"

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
  // Leaves the calling simulated thread's guest code for good (its kernel state must
  // already say so); does not return.
  [[noreturn]] static void leaveCurrent();

 private:
  struct HostThread {
    HostThreadBackend* backend = nullptr;
    Kernel* kernel = nullptr;
    std::shared_ptr<KThread> thread;  // the simulated thread it runs, null while idle
    pthread_t pthread{};
    uintptr_t stack = 0;
    jmp_buf exit;
    RunToken assigned;  // released when a simulated thread is handed over
    bool quit = false;  // guarded by the backend's mutex
  };
  static void* threadMain(void* arg);
  bool retire(HostThread* h);
  uintptr_t slotBase(size_t slot) const;

  size_t stackSize_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HostThread>> threads_;
  std::vector<HostThread*> idle_;
  bool quitting_ = false;
};

}  // namespace quill::sim

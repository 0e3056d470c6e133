// Runs each simulated thread as a host thread, natively, on a stack from a pool at
// 0x20000000-0x30000000 (below 4 GiB, so addresses on it fit the console's 32-bit words),
// with an inaccessible guard page under each stack.
#pragma once

#include <setjmp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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
        Kernel* kernel = nullptr;
        std::shared_ptr<KThread> thread;
        pthread_t pthread{};
        size_t slot = 0;
        jmp_buf exit;
        std::atomic<bool> done{false};
    };
    static void* threadMain(void* arg);
    void reapFinished(Kernel& kernel);
    uintptr_t slotBase(size_t slot) const;

    size_t stackSize_;
    std::vector<bool> slotUsed_;
    std::vector<std::unique_ptr<HostThread>> threads_;
};

}  // namespace quill::sim

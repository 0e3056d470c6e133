#include "sim/host/host_threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sim/kernel/address_map.h"
#include "sim/kernel/host_mapping.h"

namespace quill::sim {

namespace {

thread_local void* tHostThread = nullptr;

#if defined(__SANITIZE_THREAD__)
constexpr size_t kStackSize = 2u << 20;  // TSan keeps its thread state on the stack
#elif defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackSize = 1u << 20;  // instrumented frames are larger
#else
constexpr size_t kStackSize = 256u << 10;
#endif

void pinToHostCore(int core) {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpus < 2) return;
    // Threads sharing a simulated core share a host core: handing the run token over is then
    // several times cheaper than across host cores.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core % cpus, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace

HostThreadBackend::HostThreadBackend() : stackSize_(kStackSize) {
    const size_t slots = (addr::kStackPoolEnd - addr::kStackPoolBase) / stackSize_;
    slotUsed_.assign(slots, false);
    host::reserve(addr::kStackPoolBase, addr::kStackPoolEnd - addr::kStackPoolBase);
}

HostThreadBackend::~HostThreadBackend() {
    joinAll();
    host::unreserve(addr::kStackPoolBase, addr::kStackPoolEnd - addr::kStackPoolBase);
}

uintptr_t HostThreadBackend::slotBase(size_t slot) const {
    return addr::kStackPoolBase + slot * stackSize_;
}

bool HostThreadBackend::validEntry(const GuestMemory& memory, uintptr_t entry) const {
    return memory.accessible({entry}, 1, kPermExecute);
}

void HostThreadBackend::reapFinished(Kernel& kernel) {
    std::erase_if(threads_, [&](const std::unique_ptr<HostThread>& h) {
        if (!h->done.load()) return false;
        pthread_join(h->pthread, nullptr);
        kernel.process().memory.guest().remove(slotBase(h->slot) + addr::kPageSize);
        host::decommit(slotBase(h->slot), stackSize_);
        slotUsed_[h->slot] = false;
        return true;
    });
}

bool HostThreadBackend::launch(Kernel& kernel, const std::shared_ptr<KThread>& t) {
    reapFinished(kernel);
    size_t slot = 0;
    while (slot < slotUsed_.size() && slotUsed_[slot]) ++slot;
    if (slot == slotUsed_.size()) return false;

    const uintptr_t guard = slotBase(slot);
    const uintptr_t stack = guard + addr::kPageSize;
    const size_t usable = stackSize_ - addr::kPageSize;
    host::commit(stack, usable, PROT_READ | PROT_WRITE);

    auto h = std::make_unique<HostThread>();
    h->kernel = &kernel;
    h->thread = t;
    h->slot = slot;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, reinterpret_cast<void*>(stack), usable);
    const int err = pthread_create(&h->pthread, &attr, &HostThreadBackend::threadMain, h.get());
    pthread_attr_destroy(&attr);
    if (err != 0) {
        host::decommit(guard, stackSize_);
        return false;
    }
    slotUsed_[slot] = true;
    kernel.process().memory.guest().add({stack, usable, kPermRead | kPermWrite, "thread stack"});
    threads_.push_back(std::move(h));
    return true;
}

void* HostThreadBackend::threadMain(void* arg) {
    auto* h = static_cast<HostThread*>(arg);
    KThread& t = *h->thread;
    tHostThread = h;
    pinToHostCore(t.core);
    h->kernel->runThread(t, [h, &t] {
        if (setjmp(h->exit) == 0) {
            reinterpret_cast<void (*)(void*)>(t.entry)(reinterpret_cast<void*>(t.arg));
        }
    });
    tHostThread = nullptr;
    h->done.store(true);
    return nullptr;
}

Kernel* HostThreadBackend::currentKernel() {
    auto* h = static_cast<HostThread*>(tHostThread);
    return h ? h->kernel : nullptr;
}

void HostThreadBackend::leaveCurrent() {
    auto* h = static_cast<HostThread*>(tHostThread);
    longjmp(h->exit, 1);
}

void HostThreadBackend::joinAll() {
    for (auto& h : threads_) {
        pthread_join(h->pthread, nullptr);
        host::decommit(slotBase(h->slot), stackSize_);
        slotUsed_[h->slot] = false;
    }
    threads_.clear();
}

}  // namespace quill::sim

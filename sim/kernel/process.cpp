/*
 * Counts the process's unfinished threads and hands out pages of thread local storage, tracked in
 * a bitset where a set bit means the slot is taken.
 */
#include "sim/kernel/process.h"

#include <algorithm>
#include <cstring>

namespace quill::sim {

size_t KProcess::liveThreads() const {
  return static_cast<size_t>(std::count_if(threads.begin(), threads.end(), [](const auto& t) {
    return t->state != KThread::State::Dead;
  }));
}

uint32_t KProcess::takeTlsPage() {
  for (size_t i = 0; i < tlsUsed_.size(); ++i) {
    if (tlsUsed_[i]) continue;
    tlsUsed_[i] = true;
    const uint32_t page = addr::kTlsBase + static_cast<uint32_t>(i) * addr::kTlsSlotSize;
    // A slot is reused after its thread ends, so old contents are cleared.
    std::memset(reinterpret_cast<void*>(uintptr_t{page}), 0, addr::kTlsSlotSize);
    return page;
  }
  return 0;
}

void KProcess::releaseTlsPage(uint32_t page) {
  tlsUsed_[(page - addr::kTlsBase) / addr::kTlsSlotSize] = false;
}

}  // namespace quill::sim

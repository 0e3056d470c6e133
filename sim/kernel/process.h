// The simulated process: its handle table, its memory and its threads.
#pragma once

#include <bitset>
#include <map>
#include <memory>
#include <vector>

#include "sim/kernel/address_map.h"
#include "sim/kernel/handle_table.h"
#include "sim/kernel/object.h"
#include "sim/kernel/process_memory.h"
#include "sim/kernel/shared_memory.h"
#include "sim/kernel/thread.h"

namespace quill::sim {

class KProcess final : public KObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Process;
  static constexpr size_t kMaxThreads = 32;

  KProcess(uint32_t id, RegionSizes sizes, uint32_t imageBytes)
      : KObject(kKind), id(id), memory(sizes, imageBytes) {}

  size_t liveThreads() const;
  // A free local storage page, or 0 when all are taken.
  uint32_t takeTlsPage();
  void releaseTlsPage(uint32_t page);

  const uint32_t id;
  HandleTable handles;
  ProcessMemory memory;
  std::vector<std::shared_ptr<KThread>> threads;
  // Shared memory blocks mapped into the process, by address; a mapping keeps its block.
  std::map<uint32_t, std::shared_ptr<KSharedMemory>> sharedMappings;

 private:
  std::bitset<addr::kTlsSlots> tlsUsed_;
};

}  // namespace quill::sim

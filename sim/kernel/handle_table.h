// A process's handle table. A handle is (generation << 15) | slot, so a closed handle stays
// invalid even after its slot is reused. 0 and the pseudo-handles are never issued.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/kernel/object.h"

namespace quill::sim {

constexpr uint32_t kCurrentThreadHandle = 0xFFFF8000;
constexpr uint32_t kCurrentProcessHandle = 0xFFFF8001;

class HandleTable {
 public:
  static constexpr uint32_t kCapacity = 256;

  // 0 when the table is full.
  uint32_t add(std::shared_ptr<KObject> obj);
  // How many more handles fit.
  size_t available() const;
  std::shared_ptr<KObject> get(uint32_t handle) const;
  bool close(uint32_t handle);
  // Every open handle, in slot order.
  std::vector<uint32_t> open() const;

 private:
  struct Slot {
    std::shared_ptr<KObject> obj;
    uint32_t generation = 0;
  };
  const Slot* slotOf(uint32_t handle) const;

  std::vector<Slot> slots_;
};

}  // namespace quill::sim

// An address arbiter: threads sleep on a word's address until another thread signals it.
// The word itself lives in the process's memory; the arbiter only keeps the sleepers.
#pragma once

#include <vector>

#include "sim/kernel/object.h"

namespace quill::sim {

class KAddressArbiter final : public KObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::AddressArbiter;
  KAddressArbiter() : KObject(kKind) {}

  std::vector<KThread*> sleepers;
};

}  // namespace quill::sim

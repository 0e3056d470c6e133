// A client's session with a simulated service. The service end lives in the simulator, so a
// session is simply the client's handle to a Service; closing its last handle tells the
// service.
#pragma once

#include <memory>

#include "sim/kernel/object.h"
#include "sim/services/service.h"

namespace quill::sim {

class KSession final : public KObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Session;
  explicit KSession(std::shared_ptr<Service> service)
      : KObject(kKind), service_(std::move(service)) {}
  ~KSession() override { service_->sessionClosed(*this); }

  Service& service() const { return *service_; }

 private:
  std::shared_ptr<Service> service_;
};

}  // namespace quill::sim

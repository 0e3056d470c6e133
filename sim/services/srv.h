// "srv:", the service manager: registers client processes and hands out sessions to the
// other services by name.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sim/services/service.h"

namespace quill::sim {

class SrvService final : public Service {
 public:
  // Names in `refused` are answered as unknown (fault injection).
  explicit SrvService(std::vector<std::string> refused);
  void sessionClosed(KSession& session) override { registered_.erase(&session); }

 private:
  IpcReply registerClient(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getServiceHandle(ServiceContext& ctx, const IpcRequest& req);

  std::vector<std::string> refused_;
  std::set<const KSession*> registered_;
};

}  // namespace quill::sim

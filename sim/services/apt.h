// "APT:U", "APT:S" and "APT:A", the applet manager's three names: the same commands on the
// same state (applet_manager.h), each name with its own record of what it was sent.
#pragma once

#include <memory>
#include <string>

#include "sim/services/applet_manager.h"
#include "sim/services/service.h"

namespace quill::sim {

class AptService final : public Service {
 public:
  AptService(std::string name, std::shared_ptr<AppletManager> manager);

  AppletManager& manager() { return *manager_; }

 private:
  IpcReply getLockHandle(ServiceContext& ctx, const IpcRequest& req);
  IpcReply initialize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply enable(ServiceContext& ctx, const IpcRequest& req);
  IpcReply finalize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getAppletManInfo(ServiceContext& ctx, const IpcRequest& req);
  IpcReply inquireNotification(ServiceContext& ctx, const IpcRequest& req);
  IpcReply sendParameter(ServiceContext& ctx, const IpcRequest& req);
  IpcReply receiveParameter(ServiceContext& ctx, const IpcRequest& req);
  IpcReply prepareToStartLibraryApplet(ServiceContext& ctx, const IpcRequest& req);
  IpcReply startLibraryApplet(ServiceContext& ctx, const IpcRequest& req);
  IpcReply prepareToCloseApplication(ServiceContext& ctx, const IpcRequest& req);
  IpcReply prepareToJumpToApplication(ServiceContext& ctx, const IpcRequest& req);
  IpcReply jumpToApplication(ServiceContext& ctx, const IpcRequest& req);
  IpcReply closeApplication(ServiceContext& ctx, const IpcRequest& req);
  IpcReply prepareToJumpToHomeMenu(ServiceContext& ctx, const IpcRequest& req);
  IpcReply jumpToHomeMenu(ServiceContext& ctx, const IpcRequest& req);
  IpcReply replySleepQuery(ServiceContext& ctx, const IpcRequest& req);
  IpcReply replySleepNotificationComplete(ServiceContext& ctx, const IpcRequest& req);
  IpcReply sendCaptureBufferInfo(ServiceContext& ctx, const IpcRequest& req);
  IpcReply notifyToWait(ServiceContext& ctx, const IpcRequest& req);
  IpcReply appletUtility(ServiceContext& ctx, const IpcRequest& req);
  IpcReply checkNew3DS(ServiceContext& ctx, const IpcRequest& req);

  // The shape checks most commands open with; an empty optional when the request may go on.
  std::optional<IpcReply> refuseUnlessRegistered() const;
  std::optional<IpcReply> refuseOtherApp(uint32_t appId) const;

  std::shared_ptr<AppletManager> manager_;
};

}  // namespace quill::sim

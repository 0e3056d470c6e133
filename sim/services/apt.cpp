/*
 * Translates the application's requests into calls on the AppletManager that the service names
 * share, and the manager's state into replies. A handler runs the refusal helpers it needs first,
 * each giving an error reply or nothing, and changes the manager only when they pass. Initialize
 * registers the application, Enable then starts it, and Finalize ends the registration. Some
 * commands only check and succeed, and others just record what was sent so that tests can look at
 * it.
 */
#include "sim/services/apt.h"

#include <optional>

#include "sim/kernel/trace_text.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {

// What the commands that carry a parameter block look like: a size in normal word
// `sizeWord`, one handle (0 for none) and the block in static buffer 0, of that size.
std::optional<IpcReply> refuseBadParamBlock(const IpcRequest& req, size_t sizeWord) {
  // A handle of 0 still counts as one handle, so a request without any is refused. The static
  // buffer must be known to exist before at(0) below.
  if (req.handles.size() != 1 || !req.staticBuffers.contains(0))
    return IpcReply::error(rc::kInvalidCommandShape, "no handle and static buffer 0");
  const size_t sent = req.staticBuffers.at(0).size();
  // The announced size and the bytes that arrived must agree; 32 announced with 16 sent is
  // refused, never padded or cut.
  if (sent != req.normal[sizeWord]) {
    return IpcReply::error(rc::kAptBadSize, formatted("a parameter of %u bytes sent as %zu",
                                                      req.normal[sizeWord], sent));
  }
  return std::nullopt;
}

}  // namespace

// The first number after each name is the count of normal words, and no handler reads past it:
// SendParameter has 4 and reads words 0 to 3. A handler that needs a further word needs a larger
// count here.
AptService::AptService(std::string name, std::shared_ptr<AppletManager> manager)
    : Service(std::move(name)), manager_(std::move(manager)) {
  command(0x0001, "GetLockHandle", 1, 0, &AptService::getLockHandle);
  command(0x0002, "Initialize", 2, 0, &AptService::initialize);
  command(0x0003, "Enable", 1, 0, &AptService::enable);
  command(0x0004, "Finalize", 1, 0, &AptService::finalize);
  command(0x0005, "GetAppletManInfo", 1, 0, &AptService::getAppletManInfo);
  command(0x000B, "InquireNotification", 1, 0, &AptService::inquireNotification);
  command(0x000C, "SendParameter", 4, 4, &AptService::sendParameter);
  command(0x000D, "ReceiveParameter", 2, 0, &AptService::receiveParameter);
  command(0x0018, "PrepareToStartLibraryApplet", 1, 0, &AptService::prepareToStartLibraryApplet);
  command(0x001E, "StartLibraryApplet", 2, 4, &AptService::startLibraryApplet);
  command(0x0022, "PrepareToCloseApplication", 1, 0, &AptService::prepareToCloseApplication);
  command(0x0023, "PrepareToJumpToApplication", 1, 0, &AptService::prepareToJumpToApplication);
  command(0x0024, "JumpToApplication", 1, 4, &AptService::jumpToApplication);
  command(0x0027, "CloseApplication", 1, 4, &AptService::closeApplication);
  command(0x002B, "PrepareToJumpToHomeMenu", 0, 0, &AptService::prepareToJumpToHomeMenu);
  command(0x002C, "JumpToHomeMenu", 1, 4, &AptService::jumpToHomeMenu);
  command(0x003E, "ReplySleepQuery", 2, 0, &AptService::replySleepQuery);
  command(0x003F, "ReplySleepNotificationComplete", 1, 0,
          &AptService::replySleepNotificationComplete);
  command(0x0040, "SendCaptureBufferInfo", 1, 2, &AptService::sendCaptureBufferInfo);
  command(0x0043, "NotifyToWait", 1, 0, &AptService::notifyToWait);
  command(0x004B, "AppletUtility", 3, 2, &AptService::appletUtility);
  command(0x0102, "CheckNew3DS", 0, 0, &AptService::checkNew3DS);
}

// An empty result means go on; a filled one is the reply to send back. Handlers return it before
// doing anything else.
std::optional<IpcReply> AptService::refuseUnlessRegistered() const {
  if (manager_->registered()) return std::nullopt;
  return IpcReply::error(rc::kAptNotRegistered, "no application has sent Initialize");
}

// The registration is checked first, since without one there is no current app id to compare. The
// whole 32-bit word is compared, so 0x10300 does not match a registered 0x300.
std::optional<IpcReply> AptService::refuseOtherApp(uint32_t appId) const {
  if (auto refused = refuseUnlessRegistered()) return refused;
  if (appId == manager_->appId()) return std::nullopt;
  return IpcReply::error(rc::kAptWrongAppId, formatted("app id 0x%x is not the registered 0x%x",
                                                       appId, manager_->appId()));
}

// Needs no registration: an application can fetch the lock before it sends Initialize. Every
// caller gets the same event, whichever of the service names it uses.
IpcReply AptService::getLockHandle(ServiceContext&, const IpcRequest&) {
  IpcReply reply;
  reply.normal = {0, 0};  // applet attributes, power button state
  reply.copyHandles = {manager_->lock()};
  return reply;
}

// One application at a time: a second Initialize is refused until Finalize, which keeps the first
// one's events from being replaced while it waits on them.
IpcReply AptService::initialize(ServiceContext&, const IpcRequest& req) {
  if (manager_->registered())
    return IpcReply::error(rc::kAptAlreadyRegistered, "an application is registered already");
  auto [notification, parameter] = manager_->registerApp(static_cast<uint16_t>(req.normal[0]));
  IpcReply reply;
  // The order matters to the client, which tells the two events apart by position: notification
  // first, then parameter.
  reply.copyHandles = {notification, parameter};
  return reply;
}

// A repeated Enable also succeeds, but the manager ignores it once the application has been
// started.
IpcReply AptService::enable(ServiceContext&, const IpcRequest&) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  manager_->enable();
  return {};
}

// Only the registered id may end the registration. Afterwards Initialize is accepted again.
IpcReply AptService::finalize(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  manager_->unregister();
  return {};
}

// Works without a registration too; before the first one the application's id reads as 0.
IpcReply AptService::getAppletManInfo(ServiceContext&, const IpcRequest&) {
  const bool menuShows = manager_->screens() == AppletManager::Screens::HomeMenu;
  IpcReply reply;
  // The last word is the program in front: the HOME menu while it shows, otherwise the
  // application, even when a library applet has the screens.
  reply.normal = {0, 0, kHomeMenuAppId, menuShows ? kHomeMenuAppId : manager_->appId()};
  return reply;
}

// An empty queue is no error here: the reply then carries 0. ReceiveParameter, in contrast,
// answers with an error.
IpcReply AptService::inquireNotification(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  IpcReply reply;
  reply.normal = {manager_->takeNotification()};
  return reply;
}

// The parameter is only recorded, not delivered: the receiver in word 1 and the signal in word 2
// are kept as sent, cut to 16 and 8 bits.
IpcReply AptService::sendParameter(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  if (auto refused = refuseBadParamBlock(req, 3)) return *refused;
  manager_->sentParameters.push_back(
      {static_cast<uint16_t>(req.normal[0]), static_cast<uint16_t>(req.normal[1]),
       static_cast<uint8_t>(req.normal[2]), req.staticBuffers.at(0)});
  return {};
}

// Fetching removes the parameter from the queue, and taking an applet's answer may also queue the
// notification of the button that closed it.
IpcReply AptService::receiveParameter(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  AppletManager::Parameter parameter;
  if (!manager_->takeParameter(parameter))
    return IpcReply::error(rc::kAptNoParameter, "no parameter waits");
  const uint32_t room = req.normal[1];
  // Data beyond the client's room is dropped for good, as the entry has left the queue: 100 bytes
  // with room for 64 give a reply that states and carries 64.
  if (parameter.data.size() > room) parameter.data.resize(room);
  IpcReply reply;
  reply.normal = {parameter.sender, parameter.signal, static_cast<uint32_t>(parameter.data.size())};
  // The data is moved only after its size went into the reply above. A parameter without data,
  // such as the start, sends no buffer at all.
  if (!parameter.data.empty()) reply.staticBuffers[0] = std::move(parameter.data);
  return reply;
}

// The manager decides whether the applet exists and the screens are free; its refusal already
// holds the result code and the reason for the trace.
IpcReply AptService::prepareToStartLibraryApplet(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  if (auto refused = manager_->prepareLibraryApplet(static_cast<uint16_t>(req.normal[0])))
    return IpcReply::error(refused->result, refused->why);
  return {};
}

// The applet's parameter block in static buffer 0, its size in word 1; the handle (0 here)
// would name memory the applet shares with the application.
IpcReply AptService::startLibraryApplet(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  if (auto refused = refuseBadParamBlock(req, 1)) return *refused;
  // Cut to 16 bits exactly as in the preparation, so the same request word names the same applet
  // in both commands.
  const auto id = static_cast<uint16_t>(req.normal[0]);
  // The block's size is checked twice: above against what the request announced, and in the
  // manager against what this applet takes.
  if (auto refused = manager_->startLibraryApplet(id, req.staticBuffers.at(0)))
    return IpcReply::error(refused->result, refused->why);
  return {};
}

// Changes no state, so closing does not depend on this having been sent; CloseApplication does not
// check for it.
IpcReply AptService::prepareToCloseApplication(ServiceContext&, const IpcRequest&) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  return {};
}

IpcReply AptService::prepareToJumpToApplication(ServiceContext&, const IpcRequest&) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  return {};
}

// The block is checked for shape and size and then dropped, and the screens do not change hands
// here: resume does that from outside.
IpcReply AptService::jumpToApplication(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  if (auto refused = refuseBadParamBlock(req, 0)) return *refused;
  return {};
}

// Once this succeeds the manager counts the application as closed, and buttons and the lid no
// longer reach it, though it stays registered until Finalize.
IpcReply AptService::closeApplication(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  if (auto refused = refuseBadParamBlock(req, 0)) return *refused;
  manager_->closeApplication();
  return {};
}

IpcReply AptService::prepareToJumpToHomeMenu(ServiceContext&, const IpcRequest&) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  return {};
}

// The block's contents are not used. The screens change hands before the reply goes out, and the
// application learns of its return through a later parameter.
IpcReply AptService::jumpToHomeMenu(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseUnlessRegistered()) return *refused;
  if (auto refused = refuseBadParamBlock(req, 0)) return *refused;
  manager_->jumpToHomeMenu();
  return {};
}

// Succeeds for any answer at any time; the manager judges whether it moves the sleep sequence on.
IpcReply AptService::replySleepQuery(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  manager_->sleepQueryAnswered(req.normal[1]);
  return {};
}

// Sent out of turn this has no effect and still succeeds.
IpcReply AptService::replySleepNotificationComplete(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  manager_->sleepEntered();
  return {};
}

// Takes no handle, so it makes its own checks instead of using refuseBadParamBlock, and it asks
// for no registration.
IpcReply AptService::sendCaptureBufferInfo(ServiceContext&, const IpcRequest& req) {
  if (!req.staticBuffers.contains(0))
    return IpcReply::error(rc::kInvalidCommandShape, "no capture info in static buffer 0");
  const std::vector<uint8_t>& info = req.staticBuffers.at(0);
  if (info.size() != req.normal[0]) {
    return IpcReply::error(rc::kAptBadSize, formatted("capture info of %u bytes sent as %zu",
                                                      req.normal[0], info.size()));
  }
  // Each call replaces the previous info, unlike the parameters and utilities, which accumulate.
  manager_->captureInfo = info;
  return {};
}

IpcReply AptService::notifyToWait(ServiceContext&, const IpcRequest& req) {
  if (auto refused = refuseOtherApp(req.normal[0])) return *refused;
  return {};
}

// The output is as many zero bytes as the client's receive buffer asks for: the utilities
// the application calls report nothing it looks at.
IpcReply AptService::appletUtility(ServiceContext&, const IpcRequest& req) {
  // Input arrives in static buffer 1 while output leaves in static buffer 0, so the two indices
  // below differ on purpose.
  const uint32_t id = req.normal[0], inputSize = req.normal[1], outputSize = req.normal[2];
  if (!req.staticBuffers.contains(1))
    return IpcReply::error(rc::kInvalidCommandShape, "no input in static buffer 1");
  const std::vector<uint8_t>& input = req.staticBuffers.at(1);
  if (input.size() != inputSize) {
    return IpcReply::error(rc::kAptBadSize,
                           formatted("an input of %u bytes sent as %zu", inputSize, input.size()));
  }
  manager_->utilities.push_back({id, input});
  IpcReply reply;
  reply.normal = {0};
  // With an output size of 0 the reply has no static buffer.
  if (outputSize > 0) reply.staticBuffers[0] = std::vector<uint8_t>(outputSize);
  return reply;
}

// The answer is fixed when the manager is made and needs no registration.
IpcReply AptService::checkNew3DS(ServiceContext&, const IpcRequest&) {
  IpcReply reply;
  reply.normal = {manager_->new3ds() ? 1u : 0u};
  return reply;
}

}  // namespace quill::sim

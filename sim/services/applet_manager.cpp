#include "sim/services/applet_manager.h"

#include <utility>

#include "sim/kernel/kernel.h"

namespace quill::sim {

namespace {

// Notification kinds.
constexpr uint8_t kHomeButton = 1, kPrepareSleep = 3, kEnterSleep = 5, kWakeUp = 6,
                  kPowerButton = 8;
// Parameter signal types.
constexpr uint8_t kStart = 0x1, kReturn = 0xB, kClose = 0xC;

}  // namespace

void AppletManager::note(const std::string& what) {
  kernel_.traceLocked("note applet manager: " + what);
}

void AppletManager::notify(uint8_t signal, const char* what) {
  notifications_.push_back(signal);
  note(std::string(what) + ": notification " + std::to_string(signal) + " to the application");
  kernel_.signalEventLocked(*notificationEvent_);
}

void AppletManager::sendParameter(uint8_t signal, const char* what) {
  parameters_.push_back({kHomeMenuAppId, appId_, signal, {}});
  note(std::string(what) + ": parameter " + std::to_string(signal) + " to the application");
  kernel_.signalEventLocked(*parameterEvent_);
}

bool AppletManager::pressHome() {
  if (!registered_ || closed_) {
    note("HOME button: no registered application");
    return false;
  }
  notify(kHomeButton, "HOME button");
  return true;
}

bool AppletManager::pressPower() {
  if (!registered_ || closed_) {
    note("power button: no registered application");
    return false;
  }
  notify(kPowerButton, "power button");
  return true;
}

bool AppletManager::closeLid() {
  if (!registered_ || closed_ || sleep_ != Sleep::Awake) {
    note("lid closed: nothing to put to sleep");
    return false;
  }
  sleep_ = Sleep::Asking;
  notify(kPrepareSleep, "lid closed");
  return true;
}

bool AppletManager::openLid() {
  switch (sleep_) {
    case Sleep::Awake:
      note("lid opened: the system is awake");
      return false;
    case Sleep::Asking:
    case Sleep::Entering:
      wakeWhenAsleep_ = true;
      note("lid opened: wakes the application once it sleeps");
      return true;
    case Sleep::Asleep:
      break;
  }
  sleep_ = Sleep::Awake;
  notify(kWakeUp, "lid opened");
  return true;
}

bool AppletManager::resume() {
  if (screens_ != Screens::HomeMenu || closing_) {
    note("resume: the HOME menu does not show");
    return false;
  }
  screens_ = Screens::Application;
  if (onHomeMenuLeft) onHomeMenuLeft();
  sendParameter(kReturn, "HOME menu left");
  return true;
}

bool AppletManager::requestClose() {
  if (closeHeld_) {
    note("close: already asked, held until the application is started");
    return true;
  }
  if (closing_ || closed_) {
    note("close: no application to close");
    return false;
  }
  // An app still starting up (a window slow to open, a real-time run) is closed once started.
  if (screens_ == Screens::Nobody) {
    closeHeld_ = true;
    note("close: held until the application is started");
    return true;
  }
  closing_ = true;
  sendParameter(kClose, "close");
  return true;
}

std::pair<std::shared_ptr<KEvent>, std::shared_ptr<KEvent>> AppletManager::registerApp(
    uint16_t appId) {
  registered_ = true;
  appId_ = appId;
  notificationEvent_ = std::make_shared<KEvent>(ResetType::OneShot);
  parameterEvent_ = std::make_shared<KEvent>(ResetType::OneShot);
  return {notificationEvent_, parameterEvent_};
}

void AppletManager::unregister() {
  // A later registration starts from the beginning: it is started afresh once enabled.
  registered_ = closing_ = closed_ = wakeWhenAsleep_ = false;
  screens_ = Screens::Nobody;
  sleep_ = Sleep::Awake;
  notifications_.clear();
  parameters_.clear();
  note("the application unregistered");
}

void AppletManager::enable() {
  if (screens_ != Screens::Nobody) return;
  screens_ = Screens::Application;
  sendParameter(kStart, "start");
  if (std::exchange(closeHeld_, false)) {
    closing_ = true;
    sendParameter(kClose, "close");
  }
}

void AppletManager::jumpToHomeMenu() {
  screens_ = Screens::HomeMenu;
  note("the HOME menu has the screens");
  if (onHomeMenuShown) onHomeMenuShown();
}

void AppletManager::closeApplication() {
  closed_ = true;
  note("the application closed");
}

void AppletManager::sleepQueryAnswered(uint32_t answer) {
  sleepReplies.push_back(answer);
  if (sleep_ != Sleep::Asking || answer != 1) return;
  sleep_ = Sleep::Entering;
  notify(kEnterSleep, "the application may sleep");
}

void AppletManager::sleepEntered() {
  if (sleep_ != Sleep::Entering) return;
  sleep_ = Sleep::Asleep;
  note("the system sleeps");
  if (wakeWhenAsleep_) {
    wakeWhenAsleep_ = false;
    openLid();
  }
}

uint8_t AppletManager::takeNotification() {
  if (notifications_.empty()) return 0;
  const uint8_t signal = notifications_.front();
  notifications_.pop_front();
  if (!notifications_.empty()) kernel_.signalEventLocked(*notificationEvent_);
  return signal;
}

bool AppletManager::takeParameter(Parameter& out) {
  if (parameters_.empty()) return false;
  out = std::move(parameters_.front());
  parameters_.pop_front();
  if (!parameters_.empty()) kernel_.signalEventLocked(*parameterEvent_);
  return true;
}

}  // namespace quill::sim

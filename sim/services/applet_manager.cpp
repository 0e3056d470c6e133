/*
 * Turns buttons, the lid, HOME menu actions and the application's own commands into changes of the
 * screen and sleep states, and queues what the application must hear about. Notifications and
 * parameters have a queue each, paired with an event. While a library applet shows, presses go to
 * it, and its answer comes back through the callback handed over at its start. No lock is taken
 * here; the caller holds the kernel's. registerApp must come before anything that queues, because
 * it makes the events.
 */
#include "sim/services/applet_manager.h"

#include <utility>

#include "sim/kernel/kernel.h"
#include "sim/kernel/trace_text.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {

// Notification kinds.
constexpr uint8_t kHomeButton = 1, kPrepareSleep = 3, kEnterSleep = 5, kWakeUp = 6,
                  kPowerButton = 8;
// Parameter signal types.
constexpr uint8_t kStart = 0x1, kAppletAnswer = 0xA, kReturn = 0xB, kClose = 0xC;

}  // namespace

void AppletManager::note(const std::string& what) {
  kernel_.traceLocked("note applet manager: " + what);
}

// The entry is queued before the event is signalled, so a woken application finds it.
// notificationEvent_ is null until registerApp, so callers check the registration or rely on a
// state that follows it.
void AppletManager::notify(uint8_t signal, const char* what) {
  notifications_.push_back(signal);
  note(std::string(what) + ": notification " + std::to_string(signal) + " to the application");
  kernel_.signalEventLocked(*notificationEvent_);
}

// Parameters sent this way name the HOME menu as sender and carry no data; an applet's answer has
// both of its own and is queued in appletClosed.
void AppletManager::sendParameter(uint8_t signal, const char* what) {
  parameters_.push_back({kHomeMenuAppId, appId_, signal, {}});
  note(std::string(what) + ": parameter " + std::to_string(signal) + " to the application");
  kernel_.signalEventLocked(*parameterEvent_);
}

// With an applet on the screen the result is the applet's own and nothing is queued here; a
// notification may still follow through afterAnswer_.
bool AppletManager::pressHome() {
  if (!registered_ || closed_) {
    note("HOME button: no registered application");
    return false;
  }
  if (LibraryApplet* applet = shownApplet()) return applet->press(LibraryApplet::Button::Home);
  notify(kHomeButton, "HOME button");
  return true;
}

bool AppletManager::pressPower() {
  if (!registered_ || closed_) {
    note("power button: no registered application");
    return false;
  }
  if (LibraryApplet* applet = shownApplet()) return applet->press(LibraryApplet::Button::Power);
  notify(kPowerButton, "power button");
  return true;
}

// Only an awake system starts the sequence, so closing the lid twice queues notification 3 once.
bool AppletManager::closeLid() {
  if (!registered_ || closed_ || sleep_ != Sleep::Awake) {
    note("lid closed: nothing to put to sleep");
    return false;
  }
  if (LibraryApplet* applet = shownApplet()) {
    note("lid closed: the " + applet->name() + " shows; the system stays awake");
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
      // The application has not gone to sleep yet, so only the wish is kept; sleepEntered acts on
      // it.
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

// True means that the close is queued or held, not that the application has closed.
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
  // The applet closes first, as cancelled: the application gets its answer, then the close.
  if (LibraryApplet* applet = shownApplet()) applet->dismiss();
  // Set once the applet is dismissed; from here on resume, applet starts and another close are
  // refused until unregister clears it.
  closing_ = true;
  sendParameter(kClose, "close");
  return true;
}

// Each registration gets new events, so a signal left from an earlier one cannot wake the new
// application. The screens stay with nobody until enable.
std::pair<std::shared_ptr<KEvent>, std::shared_ptr<KEvent>> AppletManager::registerApp(
    uint16_t appId) {
  registered_ = true;
  appId_ = appId;
  notificationEvent_ = std::make_shared<KEvent>(ResetType::OneShot);
  parameterEvent_ = std::make_shared<KEvent>(ResetType::OneShot);
  return {notificationEvent_, parameterEvent_};
}

// The applet goes first, and anything its closing queues is dropped with the queues below.
// closeHeld_ is left alone, so a close still waiting for a start applies to the next enable.
void AppletManager::unregister() {
  if (LibraryApplet* applet = shownApplet()) applet->dismiss();
  // A later registration starts from the beginning: it is started afresh once enabled.
  registered_ = closing_ = closed_ = wakeWhenAsleep_ = false;
  preparedApplet_ = 0;
  afterAnswer_.reset();
  screens_ = Screens::Nobody;
  sleep_ = Sleep::Awake;
  notifications_.clear();
  parameters_.clear();
  note("the application unregistered");
}

// Acts only while nobody has the screens, so repeated calls queue one start parameter. With a
// close held, the queue gets 0x1 and then 0xC.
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

// Every answer is recorded, but only a 1 given while asking moves the sequence on.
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
    // sleep_ is already Asleep here, so openLid takes its wake-up path instead of setting this
    // flag again.
    wakeWhenAsleep_ = false;
    openLid();
  }
}

// If the lid closes and the power button is pressed before any fetch, the queue holds 3 and 8: the
// first call returns 3 and signals again, the second returns 8 without a signal, and a third
// returns 0.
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
  if (out.signal == kAppletAnswer && afterAnswer_) {
    // The exchange empties afterAnswer_ while reading it, so the press is notified once.
    const bool home = *std::exchange(afterAnswer_, std::nullopt) == LibraryApplet::Button::Home;
    notify(home ? kHomeButton : kPowerButton,
           home ? "HOME button, after the applet" : "power button, after the applet");
  }
  return true;
}

void AppletManager::addLibraryApplet(uint16_t id, std::shared_ptr<LibraryApplet> applet) {
  libraryApplets_[id] = std::move(applet);
}

// The lookup relies on runningApplet_ naming an applet whenever screens_ is LibraryApplet;
// startLibraryApplet sets both together.
LibraryApplet* AppletManager::shownApplet() const {
  if (screens_ != Screens::LibraryApplet) return nullptr;
  return libraryApplets_.at(runningApplet_).get();
}

std::optional<AppletManager::Refusal> AppletManager::prepareLibraryApplet(uint16_t id) {
  if (!libraryApplets_.contains(id))
    return Refusal{rc::kAptNoSuchApplet, formatted("no library applet 0x%x here", id)};
  if (screens_ != Screens::Application || closing_)
    return Refusal{rc::kAptAppletBusy, "the application does not have the screens"};
  // Only the id is remembered, so a second preparation replaces the first.
  preparedApplet_ = id;
  return std::nullopt;
}

std::optional<AppletManager::Refusal> AppletManager::startLibraryApplet(
    uint16_t id, const std::vector<uint8_t>& block) {
  if (id != preparedApplet_ || screens_ != Screens::Application || closing_) {
    return Refusal{rc::kAptNotPrepared, formatted("applet 0x%x was not prepared to start", id)};
  }
  LibraryApplet& applet = *libraryApplets_.at(id);
  // A block of the wrong size leaves the preparation in place, so the application can try again
  // without repeating it.
  if (block.size() != applet.blockSize()) {
    return Refusal{rc::kAptBadSize,
                   formatted("the %s takes a block of %zu bytes, not %zu", applet.name().c_str(),
                             applet.blockSize(), block.size())};
  }
  // All state is in place before start is called, so an applet that closes from within start finds
  // what appletClosed reads.
  preparedApplet_ = 0;
  runningApplet_ = id;
  screens_ = Screens::LibraryApplet;
  note("the " + applet.name() + " has the screens");
  applet.start(block,
               [this](std::vector<uint8_t> answer, std::optional<LibraryApplet::Button> then) {
                 appletClosed(std::move(answer), then);
               });
  return std::nullopt;
}

void AppletManager::appletClosed(std::vector<uint8_t> answer,
                                 std::optional<LibraryApplet::Button> then) {
  screens_ = Screens::Application;
  parameters_.push_back({runningApplet_, appId_, kAppletAnswer, std::move(answer)});
  note("the applet closed: parameter 10 with its answer to the application");
  kernel_.signalEventLocked(*parameterEvent_);
  // Cleared only now, because the parameter above takes its sender from it.
  runningApplet_ = 0;
  afterAnswer_ = then;
}

}  // namespace quill::sim

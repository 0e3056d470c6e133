// The applet manager's state: which program owns the screens, the application's registration,
// the notifications and parameters waiting for it, and the sleep sequence. The three service
// names ("APT:U", "APT:S", "APT:A", apt.h) share one of these; the buttons, the lid and the
// HOME menu act on it from outside any request.
//
// Principle of operation
//
// The application learns of everything through two one-shot events it got at registration:
// the notification event (a button, sleep, wake-up) and the parameter event (start, return
// from the HOME menu, close). Each queue signals its event while something waits in it, once
// per entry: fetching one entry with more behind it signals again, so no entry is stranded
// behind a one-shot event that was already consumed.
//
//   who owns the screens   becomes                 when
//   (nobody)               the application         Enable: the start parameter 0x1 is queued
//   the application        the HOME menu           JumpToHomeMenu
//   the HOME menu          the application         resume(): parameter 0xB
//   the application        a library applet        StartLibraryApplet (after its Prepare)
//   a library applet       the application         the applet closes: parameter 0xA with its
//                                                  answer; a HOME or power press that closed
//                                                  it is notified once the answer is taken
//   either                 (closing)               requestClose(): parameter 0xC (asked
//                                                  earlier, it waits for the start)
//
//   sleep        becomes     when
//   awake        asking      closeLid(): notification 3 (prepare to sleep)
//   asking       entering    ReplySleepQuery with 1 (the app consents): notification 5
//   entering     asleep      ReplySleepNotificationComplete
//   asleep       awake       openLid(): notification 6 (wake-up); a lid opened while the
//                            app is still on its way to sleep wakes it as soon as it sleeps
//
// Buttons reach a registered application whatever it is doing, except while a library applet
// shows: they are the applet's then, and the lid does not put the system to sleep. The
// application decides what to ignore. Every method is called with the kernel lock held.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel/event.h"
#include "sim/services/library_applet.h"

namespace quill::sim {

class Kernel;

constexpr uint16_t kHomeMenuAppId = 0x101;
constexpr uint16_t kSoftwareKeyboardAppId = 0x401;
constexpr uint16_t kErrorDisplayAppId = 0x406;

class AppletManager {
 public:
  enum class Screens { Nobody, Application, HomeMenu, LibraryApplet };
  enum class Sleep { Awake, Asking, Entering, Asleep };

  struct Parameter {
    uint16_t sender = 0;
    uint16_t receiver = 0;
    uint8_t signal = 0;
    std::vector<uint8_t> data;
  };
  struct Utility {
    uint32_t id = 0;
    std::vector<uint8_t> input;
  };

  AppletManager(Kernel& kernel, bool new3ds) : kernel_(kernel), new3ds_(new3ds) {}

  // --- From outside: buttons, lid, HOME menu. Each says whether it reached the application;
  // what it did is a trace note either way. ---
  bool pressHome();
  bool pressPower();
  bool closeLid();
  bool openLid();
  // The HOME menu hands the screens back (parameter 0xB).
  bool resume();
  // The system asks the application to close (parameter 0xC). Asked before the application
  // is started, the request is held and follows the start parameter.
  bool requestClose();

  // The HOME menu stand-in is told when it gets the screens and when it gives them back.
  std::function<void()> onHomeMenuShown;
  std::function<void()> onHomeMenuLeft;

  // A library applet the application may start, by its id; set up with the services.
  void addLibraryApplet(uint16_t id, std::shared_ptr<LibraryApplet> applet);

  // --- For the commands (apt.cpp) ---
  // Why library applet `id` cannot be prepared or started now (a result and the reason), or
  // nothing when it can.
  struct Refusal {
    int32_t result;
    std::string why;
  };
  std::optional<Refusal> prepareLibraryApplet(uint16_t id);
  std::optional<Refusal> startLibraryApplet(uint16_t id, const std::vector<uint8_t>& block);
  bool registered() const { return registered_; }
  uint16_t appId() const { return appId_; }
  bool new3ds() const { return new3ds_; }
  const std::shared_ptr<KEvent>& lock() { return lock_; }
  // Registration; the two events the application waits on.
  std::pair<std::shared_ptr<KEvent>, std::shared_ptr<KEvent>> registerApp(uint16_t appId);
  void unregister();
  void enable();
  void jumpToHomeMenu();
  void closeApplication();
  void sleepQueryAnswered(uint32_t answer);
  void sleepEntered();
  // The next notification (0 when none waits).
  uint8_t takeNotification();
  bool takeParameter(Parameter& out);
  void note(const std::string& what);

  // --- What the application sent, for tests ---
  Screens screens() const { return screens_; }
  Sleep sleep() const { return sleep_; }
  bool closed() const { return closed_; }
  std::vector<Parameter> sentParameters;
  std::vector<uint8_t> captureInfo;
  std::vector<Utility> utilities;
  std::vector<uint32_t> sleepReplies;

 private:
  void notify(uint8_t signal, const char* what);
  void sendParameter(uint8_t signal, const char* what);
  void appletClosed(std::vector<uint8_t> answer, std::optional<LibraryApplet::Button> then);
  // The library applet that shows, if one does.
  LibraryApplet* shownApplet() const;

  Kernel& kernel_;
  bool new3ds_;
  bool registered_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool closeHeld_ = false;
  uint16_t appId_ = 0;
  Screens screens_ = Screens::Nobody;
  Sleep sleep_ = Sleep::Awake;
  bool wakeWhenAsleep_ = false;
  std::shared_ptr<KEvent> lock_ = std::make_shared<KEvent>(ResetType::Sticky);
  std::shared_ptr<KEvent> notificationEvent_, parameterEvent_;
  std::deque<uint8_t> notifications_;
  std::deque<Parameter> parameters_;
  std::map<uint16_t, std::shared_ptr<LibraryApplet>> libraryApplets_;
  uint16_t preparedApplet_ = 0;  // prepared, not yet started
  uint16_t runningApplet_ = 0;   // shows now
  // A button that closed the applet, notified once the application took the answer.
  std::optional<LibraryApplet::Button> afterAnswer_;
};

}  // namespace quill::sim

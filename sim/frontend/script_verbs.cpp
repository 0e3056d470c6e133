// The verbs of the input timeline, one row each: name, the words it takes, and a prepare
// function that checks the words and returns what happens at the event's frame. A new verb is
// a row here and its prepare function.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "sim/frontend/screenshot.h"
#include "sim/frontend/script.h"
#include "sim/hw/hardware.h"
#include "sim/hw/screen_text.h"
#include "sim/kernel/run_status.h"
#include "sim/services/applet_manager.h"
#include "sim/services/applet_text.h"
#include "sim/services/keyboard_applet.h"

namespace quill::sim {

namespace {

// "screenshot FILE": a PNG of what the screens show at that frame.
EventAction screenshot(VerbWords& words) {
  const std::string path = words[0];
  if (const std::string why = unwritableReason(path); !why.empty()) {
    words.refuse("cannot write " + path + ": " + why);
  }
  return [path](EventContext& at) {
    std::string error;
    if (!writeScreenshot(path, at.hardware().display, error)) {
      at.fail(kUsage, "cannot write the screenshot " + path + ": " + error);
    }
  };
}

// "text FILE [top|bottom]": a screen (the upper one unless named) read as text at that frame,
// as --text and --bottom-text print them at the end.
EventAction text(VerbWords& words) {
  const std::string path = words[0];
  if (const std::string why = unwritableReason(path); !why.empty()) {
    words.refuse("cannot write " + path + ": " + why);
  }
  Screen screen = Screen::Top;
  if (words.size() > 1) {
    if (words[1] == "bottom") {
      screen = Screen::Bottom;
    } else if (words[1] != "top") {
      words.refuse("'" + words[1] + "' is no screen: top or bottom");
    }
  }
  return [path, screen](EventContext& at) {
    std::ofstream out(path, std::ios::binary);
    out << screenText(at.hardware().display, screen);
    if (!out.flush()) at.fail(kUsage, "cannot write the screen's text to " + path);
  };
}

// "end": asks the app to close, as --frames does.
EventAction end(VerbWords&) {
  return [](EventContext& at) { at.requestClose(); };
}

// "touch X Y": the stylus down at (X, Y) until "untouch"; a later touch moves it.
EventAction touch(VerbWords& words) {
  const auto x = words.number(0, kTouchWidth - 1);
  const auto y = words.number(1, kTouchHeight - 1);
  const TouchPoint point{static_cast<uint16_t>(x.value_or(0)),
                         static_cast<uint16_t>(y.value_or(0))};
  return [point](EventContext& at) { at.hardware().input.touch(point); };
}

EventAction untouch(VerbWords&) {
  return [](EventContext& at) { at.hardware().input.untouch(); };
}

// The buttons named by every word, for press and release.
uint32_t buttons(VerbWords& words) {
  uint32_t mask = 0;
  for (size_t i = 0; i < words.size(); i++) {
    if (auto bit = buttonNamed(words[i])) {
      mask |= *bit;
      continue;
    }
    std::string list;
    for (const ButtonName& b : buttonNames())
      list += (list.empty() ? "" : " ") + std::string(b.name);
    words.refuse("no button '" + words[i] + "' (buttons: " + list + ")");
  }
  return mask;
}

// "press KEY...": held down until released (names of the KEY_ bits without the prefix).
EventAction press(VerbWords& words) {
  const uint32_t mask = buttons(words);
  return [mask](EventContext& at) { at.hardware().input.press(mask); };
}

EventAction release(VerbWords& words) {
  const uint32_t mask = buttons(words);
  return [mask](EventContext& at) { at.hardware().input.release(mask); };
}

// "circle DX DY": the circle pad held at (DX, DY) from its centre, right and up positive,
// until moved again ("circle 0 0" lets it go).
EventAction circle(VerbWords& words) {
  const auto dx = words.signedNumber(0, kCircleReach);
  const auto dy = words.signedNumber(1, kCircleReach);
  const CirclePosition at{static_cast<int16_t>(dx.value_or(0)),
                          static_cast<int16_t>(dy.value_or(0))};
  return [at](EventContext& ctx) { ctx.hardware().input.moveCircle(at); };
}

// "accel X Y Z", "gyro X Y Z": what the motion sensor reads from then on, raw.
template <void (InputDevice::*Set)(Motion)>
EventAction motion(VerbWords& words) {
  Motion m;
  int16_t* axes[] = {&m.x, &m.y, &m.z};
  for (size_t i = 0; i < 3; i++)
    *axes[i] = static_cast<int16_t>(words.signedNumber(i, INT16_MAX).value_or(0));
  return [m](EventContext& at) { (at.hardware().input.*Set)(m); };
}

// The system's state: "battery PERCENT", "steps N", "volume LEVEL" (0-63), "slider3d
// PERCENT", "wifi STRENGTH" (0 disconnects, 1-3 connects with that signal).
template <auto Set, auto Max>
EventAction status(VerbWords& words) {
  const auto n = words.number(0, uint64_t{Max}).value_or(0);
  return [n](EventContext& at) { (at.hardware().status.*Set)(static_cast<decltype(Max)>(n)); };
}

// "adapter on|off": the charger plugged in or pulled out.
EventAction adapter(VerbWords& words) {
  if (words[0] != "on" && words[0] != "off") words.refuse("on or off, not '" + words[0] + "'");
  const bool plugged = words[0] == "on";
  return [plugged](EventContext& at) { at.hardware().status.setAdapter(plugged); };
}

// "home", "power", "resume": the buttons and the HOME menu, which the applet manager turns
// into notifications and parameters for the app.
template <bool (AppletManager::*Act)()>
EventAction applets(VerbWords&) {
  return [](EventContext& at) { (at.hardware().applets->*Act)(); };
}

// "keyboard \"TEXT\"" confirms TEXT, "keyboard cancel" cancels: the software keyboard's answer,
// kept for the next keyboard when none shows. The window's keys are "keyboard type \"TEXT\"",
// "keyboard erase", "keyboard enter" and "keyboard escape", for a keyboard that shows only.
EventAction keyboard(VerbWords& words) {
  const std::string how = words[0];
  const auto text = words.quoted(words.size() - 1);
  using Act = std::function<void(KeyboardApplet&)>;
  Act act;
  if (words.size() == 1 && text) {
    act = [t = utf16Of(*text)](KeyboardApplet& k) { k.answer(t); };
  } else if (words.size() == 1 && how == "cancel") {
    act = [](KeyboardApplet& k) { k.answer(std::nullopt); };
  } else if (words.size() == 2 && how == "type" && text) {
    act = [t = utf16Of(*text)](KeyboardApplet& k) { k.type(t); };
  } else if (words.size() == 1 && (how == "erase" || how == "enter" || how == "escape")) {
    void (KeyboardApplet::*key)() = how == "erase"   ? &KeyboardApplet::erase
                                    : how == "enter" ? &KeyboardApplet::enter
                                                     : &KeyboardApplet::escape;
    act = [key](KeyboardApplet& k) { (k.*key)(); };
  } else {
    words.refuse("takes \"TEXT\", cancel, type \"TEXT\", erase, enter or escape");
  }
  return [act](EventContext& at) { act(*at.hardware().keyboard); };
}

// "sleep", "wake": the lid closed or opened; the power service sees it at once, the app
// through the applet manager's sleep sequence.
template <bool Open>
EventAction lid(VerbWords&) {
  return [](EventContext& at) {
    at.hardware().status.setShellOpen(Open);
    if (Open) {
      at.hardware().applets->openLid();
    } else {
      at.hardware().applets->closeLid();
    }
  };
}

constexpr size_t kAnyNumber = SIZE_MAX;

constexpr Verb kVerbs[] = {
    {"screenshot", "FILE", 1, 1, screenshot, true},
    {"text", "FILE [top|bottom]", 1, 2, text, true},
    {"end", "", 0, 0, end},
    {"touch", "X Y", 2, 2, touch},
    {"untouch", "", 0, 0, untouch},
    {"press", "KEY...", 1, kAnyNumber, press},
    {"release", "KEY...", 1, kAnyNumber, release},
    {"home", "", 0, 0, applets<&AppletManager::pressHome>},
    {"power", "", 0, 0, applets<&AppletManager::pressPower>},
    {"sleep", "", 0, 0, lid<false>},
    {"wake", "", 0, 0, lid<true>},
    {"resume", "", 0, 0, applets<&AppletManager::resume>},
    {"keyboard", "\"TEXT\"|cancel", 1, 2, keyboard},
    // "close": the system closes the app, running or suspended; watched as "end" is.
    {"close", "", 0, 0, end},
    {"circle", "DX DY", 2, 2, circle},
    {"accel", "X Y Z", 3, 3, motion<&InputDevice::setAccel>},
    {"gyro", "X Y Z", 3, 3, motion<&InputDevice::setGyro>},
    {"battery", "PERCENT", 1, 1, status<&SystemStatus::setBattery, uint8_t{100}>},
    {"adapter", "on|off", 1, 1, adapter},
    {"steps", "N", 1, 1, status<&SystemStatus::setSteps, uint32_t{UINT32_MAX}>},
    {"volume", "LEVEL", 1, 1, status<&SystemStatus::setVolume, SystemSettings::kVolumeTop>},
    {"slider3d", "PERCENT", 1, 1, status<&SystemStatus::set3DSlider, uint8_t{100}>},
    {"wifi", "STRENGTH", 1, 1, status<&SystemStatus::setWifi, SystemSettings::kWifiTop>},
};

}  // namespace

std::span<const Verb> scriptVerbs() {
  return kVerbs;
}

}  // namespace quill::sim

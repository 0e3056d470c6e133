/*
 * Keeps the run's settings and mirrors the 3D slider and Wi-Fi strength to the kernel's system
 * pages. start goes through the same setters, so both copies agree from the beginning.
 */
#include "sim/hw/system_status.h"

#include "sim/kernel/kernel.h"
#include "sim/kernel/system_pages.h"

namespace quill::sim {

void SystemStatus::start(const SystemSettings& settings) {
  settings_ = settings;
  set3DSlider(settings.slider3D);
  setWifi(settings.wifi);
}

void SystemStatus::set3DSlider(uint8_t percent) {
  settings_.slider3D = percent;
  kernel_.systemPages().set3DSlider(static_cast<float>(percent) / 100.0f);
}

void SystemStatus::setWifi(uint8_t strength) {
  settings_.wifi = strength;
  kernel_.systemPages().setWifiStrength(strength);
}

uint8_t SystemStatus::batteryBars() const {
  const unsigned percent = settings_.batteryPercent;
  // Adding 19 rounds up: 20 gives 39 / 20 = 1, 21 gives 40 / 20 = 2.
  return static_cast<uint8_t>(percent == 0 ? 0 : (percent + 19) / 20);
}

}  // namespace quill::sim

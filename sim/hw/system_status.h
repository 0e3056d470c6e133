// The console's state as its system services report it: the settings a user chose (language,
// region, model, country, name), the battery and the charger, the pedometer, the two sliders
// and the Wi-Fi connection. The command line chooses where a run starts (SystemSettings), the
// script changes the rest during the run; "cfg:u", "ptm:u", "mcu::HWC" and "ac:u" read it, and
// the kernel's shared page shows the 3D slider and the Wi-Fi signal, as on the console.
#pragma once

#include <cstdint>
#include <string>

namespace quill::sim {

class Kernel;

// The configuration's values are the console's codes: the language as CFG_LANGUAGE_* (0
// Japanese, 1 English, ... 11 Traditional Chinese), the region as CFG_REGION_* (0 Japan,
// 1 the Americas, 2 Europe, 3 Australia, 4 China, 5 Korea, 6 Taiwan), the model as
// CFG_MODEL_* (0 3DS, 1 3DS XL, 2 New 3DS, 3 2DS, 4 New 3DS XL, 5 New 2DS XL), the country
// as the console's country number.
struct SystemSettings {
  static constexpr uint8_t kLanguages = 12;
  static constexpr uint8_t kRegions = 7;
  static constexpr uint8_t kModels = 6;
  static constexpr uint8_t kVolumeTop = 0x3F;
  static constexpr uint8_t kWifiTop = 3;

  uint8_t language = 1;
  uint8_t region = 1;
  uint8_t model = 0;
  uint8_t country = 49;  // the United States
  std::u16string userName = u"Quill";
  uint8_t batteryPercent = 100;
  bool adapter = false;  // the charger plugged in
  uint32_t steps = 0;
  uint8_t volume = kVolumeTop;  // the volume slider, 0 to 0x3F
  uint8_t slider3D = 0;         // the 3D slider, percent of its travel
  uint8_t wifi = 0;             // 0: not connected; 1 to 3: connected, with that signal
  bool shellOpen = true;        // the lid

  // The New 3DS, New 3DS XL and New 2DS XL.
  bool newModel() const { return model == 2 || model >= 4; }
};

class SystemStatus {
 public:
  explicit SystemStatus(Kernel& kernel) : kernel_(kernel) {}

  // Takes the run's starting state and shows it on the shared page.
  void start(const SystemSettings& settings);

  const SystemSettings& settings() const { return settings_; }
  void setBattery(uint8_t percent) { settings_.batteryPercent = percent; }
  void setAdapter(bool plugged) { settings_.adapter = plugged; }
  void setSteps(uint32_t steps) { settings_.steps = steps; }
  void setVolume(uint8_t level) { settings_.volume = level; }
  void setShellOpen(bool open) { settings_.shellOpen = open; }
  // These two also change the shared page.
  void set3DSlider(uint8_t percent);
  void setWifi(uint8_t strength);

  // The battery as the power service's five bars: 0 when empty, else one bar for every 20
  // percent begun (1-20 one bar, 81-100 five).
  uint8_t batteryBars() const;
  // The battery charges while the charger is in and it is not full.
  bool charging() const { return settings_.adapter && settings_.batteryPercent < 100; }
  // The microcontroller's raw 3D slider register, 0 to 0xFF.
  uint8_t slider3DRaw() const { return static_cast<uint8_t>(settings_.slider3D * 255 / 100); }

 private:
  Kernel& kernel_;
  SystemSettings settings_;
};

}  // namespace quill::sim

// Inside a simulated process: the input hardware and services behind the clients under test.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/hw/input.h"
#include "sim/loader/run.h"
#include "sim/services/hid.h"
#include "sim/services/ir_rst.h"
#include "sim/services/ptm_sysm.h"

namespace inputtest {

// Runs `body` as the app's main, as ipctest::runApp does, with the console's devices at hand.
void runApp(quill::sim::RunOptions options, const std::function<void()>& body);

quill::sim::HidModule& hidModule();
// The buttons and touch screen of the running console.
quill::sim::InputDevice& inputDevice();
// The battery, sliders, network and settings of the running console.
quill::sim::SystemStatus& systemStatus();
// Null on the older model, which has no extra pad.
quill::sim::IrRstService* irRst();
quill::sim::PtmSysmService& ptmSysm();

// One input sample now, as the console takes them: the input module and the extra pad.
void sample();

}  // namespace inputtest

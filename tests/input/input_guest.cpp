/*
 * Lets test code running inside a simulated process reach the simulator's own objects. runApp
 * keeps a pointer to the run's hardware, so the device accessors work only inside its body. The
 * service accessors look the service up in the current kernel on each call.
 */
#include "tests/input/input_guest.h"

#include <3ds/svc.h>

#include "sim/host/host_threads.h"
#include "sim/hw/hardware.h"
#include "tests/ipc/ipc_guest.h"

namespace inputtest {

namespace {

quill::sim::Hardware* gHardware = nullptr;

template <typename S>
S* service(const char* name) {
  // A service of another type also gives null here.
  return dynamic_cast<S*>(quill::sim::HostThreadBackend::currentKernel()->findService(name));
}

}  // namespace

void runApp(quill::sim::RunOptions options, const std::function<void()>& body) {
  options.attachHardware = [](quill::sim::Hardware& hardware) { gHardware = &hardware; };
  ipctest::runApp(options, body);
  gHardware = nullptr;
}

quill::sim::HidModule& hidModule() {
  return service<quill::sim::HidService>("hid:USER")->module();
}

quill::sim::InputDevice& inputDevice() {
  return gHardware->input;
}

quill::sim::SystemStatus& systemStatus() {
  return gHardware->status;
}

quill::sim::IrRstService* irRst() {
  return service<quill::sim::IrRstService>("ir:rst");
}

quill::sim::PtmSysmService& ptmSysm() {
  return *service<quill::sim::PtmSysmService>("ptm:sysm");
}

void sample() {
  // Read once, so both samples carry the same tick.
  const uint64_t tick = svcGetSystemTick();
  hidModule().sample(tick);
  if (auto* extra = irRst()) extra->sample(tick);
}

}  // namespace inputtest

#include "tests/input/input_guest.h"

#include <3ds/svc.h>

#include "sim/host/host_threads.h"

namespace inputtest {

namespace {

template <typename S>
S* service(const char* name) {
  return dynamic_cast<S*>(quill::sim::HostThreadBackend::currentKernel()->findService(name));
}

}  // namespace

quill::sim::HidModule& hidModule() {
  return service<quill::sim::HidService>("hid:USER")->module();
}

quill::sim::InputDevice& inputDevice() {
  return hidModule().input();
}

quill::sim::IrRstService* irRst() {
  return service<quill::sim::IrRstService>("ir:rst");
}

quill::sim::PtmSysmService& ptmSysm() {
  return *service<quill::sim::PtmSysmService>("ptm:sysm");
}

void sample() {
  const uint64_t tick = svcGetSystemTick();
  hidModule().sample(tick);
  if (auto* extra = irRst()) extra->sample(tick);
}

}  // namespace inputtest

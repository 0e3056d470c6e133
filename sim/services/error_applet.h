// The error display stand-in (APPID_ERROR, 0x406). Its parameter block is the errorConf record
// the runtime's client sends (include/3ds/applets/error_conf.h, shared by both sides); it
// answers with the record, its result filled in.
//
// It writes its message to the trace and to the terminal (standard error), and shows it: the
// application's last upper frame, darkened, under a panel with the message (an error code as
// "Error Code: NNN-NNNN", the code's decimal digits split after the fourth from the right),
// and on the lower screen a bar with "OK". A, B or START closes it (ERROR_SUCCESS); HOME and
// power close it too (ERROR_HOME_BUTTON, ERROR_POWER_BUTTON) and then reach the application.
#pragma once

#include <cstdint>

#include "include/3ds/applets/error_conf.h"
#include "sim/services/library_applet.h"

namespace quill::sim {

class ErrorApplet final : public LibraryApplet {
 public:
  explicit ErrorApplet(Devices devices);

  bool press(Button button) override;

 protected:
  void begin(const std::vector<uint8_t>& block) override;
  std::vector<uint8_t> cancelled() override;
  void frame() override;

 private:
  std::vector<uint8_t> answerWith(int32_t result) const;

  errorConf conf_{};
  uint32_t held_ = 0;  // the buttons held when it last looked: a close needs a new press
};

}  // namespace quill::sim

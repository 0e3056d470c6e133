// Asking the running app to close, as the system does when the user closes it from the HOME
// menu: the applet manager hands the app the close parameter (0xC). Only the applet manager
// service can deliver that, so it installs how; the front end (--frames, the script's `end`)
// only asks. Until something installs a way, nothing can deliver the request.
#pragma once

#include <functional>
#include <utility>

namespace quill::sim {

class CloseRequest {
 public:
  // Hands the request to the app's side; false when it cannot now. Called with the kernel
  // lock held.
  using Deliver = std::function<bool()>;

  // Before the run starts, or with the kernel lock held.
  void setDeliver(Deliver deliver) { deliver_ = std::move(deliver); }

  // With the kernel lock held. False when nothing in this run can deliver the request.
  bool request() { return deliver_ && deliver_(); }

 private:
  Deliver deliver_;
};

}  // namespace quill::sim

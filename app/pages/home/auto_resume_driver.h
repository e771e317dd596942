#pragma once
// Brings back, silently and with back-off, the tunnel the customer wanted after a stop the app
// made or the network caused; drops the wish when the tunnel went off for no reason the app
// knows, or when the engine refuses for good.
#include <memory>

#include "pages/home/home_context.h"

namespace quelvo {

class AutoResumeDriver {
 public:
  explicit AutoResumeDriver(HomeContext& context) : ctx_(context) {}

  VpnAutoResume& _autoResume();
  void _autoResumeTick();
  Task<ResumeOutcome> _autoResumeAttempt();
  Task<bool> _resumeUnexplainedOff();

 private:
  static Task<ResumeOutcome> attempt(HomeContext* ctx);
  static Task<bool> unexplainedOff(HomeContext* ctx);

  HomeContext& ctx_;
  std::unique_ptr<VpnAutoResume> autoResume_;
};

}  // namespace quelvo

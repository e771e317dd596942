#pragma once
// The customer's pick of a service in the location sheet, and the move of a live tunnel to it:
// owned like the protocol switch and sharing its flag, bookkeeping, hold and failure note, with
// no outside owner, no event and no preference write.
#include <memory>

#include "pages/home/home_context.h"

namespace quelvo {

struct SwitchRun;

class TunnelMove {
 public:
  explicit TunnelMove(HomeContext& context) : ctx_(context) {}

  Task<void> _selectService(ActiveServicePtr service);
  Task<void> _moveTunnelTo(ActiveServicePtr target);

 private:
  static Task<void> moveSteps(std::shared_ptr<SwitchRun> run);

  HomeContext& ctx_;
};

}  // namespace quelvo

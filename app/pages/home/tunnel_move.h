#pragma once
// The customer's pick of a service in the location sheet, and the move of a live tunnel to it:
// owned like the protocol switch and sharing its flag, bookkeeping, hold and failure note, with
// no outside owner, no event and no preference write.
#include "pages/home/home_context.h"

namespace quelvo {

class TunnelMove {
 public:
  explicit TunnelMove(HomeContext& context) : ctx_(context) {}

  Task<void> _selectService(ActiveServicePtr service);
  Task<void> _moveTunnelTo(ActiveServicePtr target);

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo

#pragma once
// Pauses the picker's budget while the application is in the background.
#include "foundation/notifier.h"
#include "widgets/lifecycle.h"

namespace quelvo {

class NopayPicker;

class NopayPickLifecycle {
 public:
  // The picker must outlive this object.
  explicit NopayPickLifecycle(NopayPicker& picker) : picker_(picker) {}
  // Once; a second call does nothing.
  void attach();
  bool attached() const { return attached_; }
  void didChangeAppLifecycleState(LifecycleState state) { apply(state, picker_); }
  // Hidden and paused pause the budget, resumed ends the pause; inactive and detached do
  // nothing.
  static void apply(LifecycleState state, NopayPicker& picker);

 private:
  NopayPicker& picker_;
  bool attached_ = false;
  Subscription subscription_;
};

}  // namespace quelvo

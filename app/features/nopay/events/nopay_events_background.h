#pragma once
// Pushes the trial's events out when the app leaves the foreground: the pending writes, then a
// flush without holds, one run at a time and bounded to 20 s.
#include <memory>
#include <optional>

#include "features/nopay/events/nopay_events.h"
#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

enum class LifecycleState;

class NopayEventsBackgroundFlush {
 public:
  // The events must outlive this object.
  explicit NopayEventsBackgroundFlush(NopayEvents& events);

  // Follows the application's life cycle (once).
  void attach();
  void didChangeAppLifecycleState(LifecycleState state);
  // The running background flush, or a new one.
  Task<void> leaving();

 private:
  NopayEvents& events_;
  Subscription lifecycle_;
  std::optional<Task<void>> running_;
};

}  // namespace quelvo

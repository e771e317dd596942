#pragma once
// The home page's wiring: initState connects it to every service it follows (in a fixed order),
// dispose undoes exactly that, and the application's life cycle moves it between foreground and
// background. Nothing here starts or stops the tunnel.
#include <vector>

#include "foundation/notifier.h"
#include "pages/home/home_context.h"
#include "widgets/lifecycle.h"

namespace quelvo {

class HomeLifecycle {
 public:
  explicit HomeLifecycle(HomeContext& context) : ctx_(context) {}

  void initState();
  void dispose();
  Task<void> didChangeAppLifecycleState(LifecycleState state);

  // Listeners still registered (tests: none after dispose).
  size_t listenerCount() const;

 private:
  void onPollTimer();

  HomeContext& ctx_;
  Subscription statusDesign_;
  Subscription servicesCache_;
  Subscription lifecycle_;
  Subscription accountRevision_;
  Subscription networkBack_;
  Subscription networkOrWake_;
  Subscription updater_;
  Subscription business_;
  Subscription connectionRevision_;
  Subscription corporateKey_;
  Subscription splitExitUnavailable_;
  Subscription connectionHistory_;
  Subscription purchasedIntent_;
  Subscription autofixTrigger_;
  std::vector<Subscription> dismissals_;
};

}  // namespace quelvo

#include "utils/navigator_ready.h"

#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/navigator.h"

namespace quelvo {

NavigatorState* navigatorOfKey(const GlobalKey& key) { return key.currentState<NavigatorState>(); }

Task<NavigatorState*> navigatorWhenReady(GlobalKey key) {
  const MonoTime deadline = scheduler().now() + kNavigatorWaitLimit;
  for (;;) {
    if (auto* navigator = navigatorOfKey(key)) co_return navigator;
    if (scheduler().now() >= deadline) co_return nullptr;
    co_await sleep(kNavigatorPollInterval);
  }
}

}  // namespace quelvo

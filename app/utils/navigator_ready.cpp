#include "utils/navigator_ready.h"

#include "foundation/scheduler.h"
#include "widgets/element.h"
#if __has_include("widgets/navigator.h")
#include "widgets/navigator.h"
#define QUELVO_HAS_NAVIGATOR 1
#endif

namespace quelvo {

NavigatorState* navigatorOfKey(const GlobalKey& key) {
#ifdef QUELVO_HAS_NAVIGATOR
  return key.currentState<NavigatorState>();
#else
  return reinterpret_cast<NavigatorState*>(dynamic_cast<StatefulElement*>(key.currentElement()));
#endif
}

Task<NavigatorState*> navigatorWhenReady(GlobalKey key) {
  const MonoTime deadline = scheduler().now() + kNavigatorWaitLimit;
  for (;;) {
    if (auto* navigator = navigatorOfKey(key)) co_return navigator;
    if (scheduler().now() >= deadline) co_return nullptr;
    co_await sleep(kNavigatorPollInterval);
  }
}

}  // namespace quelvo

/*
 * Keeps back listeners in a map under rising ids, so walking it in reverse asks the newest first.
 */
#include "widgets/back_listeners.h"

#include <map>

namespace quelvo {
namespace {

struct RootBackListeners {
  std::map<int, std::function<bool()>> listeners;
  int next = 0;
};

RootBackListeners& rootBackListeners() {
  static RootBackListeners listeners;
  return listeners;
}

}  // namespace

Subscription addRootBackListener(std::function<bool()> listener) {
  RootBackListeners& all = rootBackListeners();
  const int id = all.next++;
  all.listeners[id] = std::move(listener);
  return Subscription([id] { rootBackListeners().listeners.erase(id); });
}

bool dispatchRootBack() {
  // A copy: a listener may remove itself (or another) while it runs.
  const auto listeners = rootBackListeners().listeners;
  // Empty functions are skipped. A listener removed during this walk is still asked, because the
  // copy holds it.
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
    if (it->second && it->second()) return true;
  return false;
}

}  // namespace quelvo

/*
 * Keeps listeners and destroy hooks in a shared block that subscriptions refer to only weakly, so
 * ending a subscription after the notifier is gone leaves the block alone. A notification walks a
 * copy of the listener list and holds the block itself, which lets listeners add, remove or even
 * destroy the notifier while it runs.
 */
#include "foundation/notifier.h"

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/microtask.h"

namespace quelvo {

struct ChangeNotifier::Impl {
  struct Listener {
    uint64_t id;
    std::function<void()> fn;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Listener>> listeners;
  uint64_t nextId = 1;
  LifetimeGuard lifetime;
  std::map<uint64_t, std::function<void()>> destroyHooks;
};

ChangeNotifier::ChangeNotifier() : impl_(std::make_shared<Impl>()) {}
ChangeNotifier::~ChangeNotifier() {
  // A notification still running further up the stack holds its own copy of the list; the flag
  // makes it skip the remaining listeners.
  for (auto& l : impl_->listeners) l->removed = true;
  // Before the hooks, so that a borrower asking from inside one already gets null.
  impl_->lifetime.invalidate();
  // A hook may end other subscriptions of this object: take them one at a time.
  while (!impl_->destroyHooks.empty()) {
    // Taken out of the map before the call, so a hook that ends its own subscription finds nothing
    // left to erase. Ids only grow, so hooks run in the order they were registered.
    auto fn = std::move(impl_->destroyHooks.begin()->second);
    impl_->destroyHooks.erase(impl_->destroyHooks.begin());
    try {
      fn();
    } catch (...) {
      reportUncaughtException(std::current_exception(), "borrowed object gone");
    }
  }
}

Alive ChangeNotifier::alive() const { return impl_->lifetime.token(); }

Subscription ChangeNotifier::onDestroy(std::function<void()> fn) const {
  const uint64_t id = impl_->nextId++;
  impl_->destroyHooks.emplace(id, std::move(fn));
  std::weak_ptr<Impl> weak = impl_;
  return Subscription([weak, id] {
    if (auto impl = weak.lock()) impl->destroyHooks.erase(id);
  });
}

Subscription ChangeNotifier::addListener(std::function<void()> fn) const {
  auto listener = std::make_shared<Impl::Listener>(Impl::Listener{impl_->nextId++, std::move(fn)});
  impl_->listeners.push_back(listener);
  std::weak_ptr<Impl> weak = impl_;
  return Subscription([weak, listener] {
    // The flag stops a running notification, whose copy still lists this listener; the erase below
    // affects later ones.
    listener->removed = true;
    if (auto impl = weak.lock()) {
      auto& v = impl->listeners;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (*it == listener) {
          v.erase(it);
          break;
        }
      }
    }
  });
}

void ChangeNotifier::notifyListeners() const {
  auto impl = impl_;  // the notifier may be destroyed by a listener
  auto snapshot = impl->listeners;
  for (auto& l : snapshot) {
    if (l->removed) continue;
    try {
      l->fn();
    } catch (...) {
      reportUncaughtException(std::current_exception(), "listener");
    }
  }
}

bool ChangeNotifier::hasListeners() const { return !impl_->listeners.empty(); }

}  // namespace quelvo

#pragma once
// Joins callers onto one in-flight operation per key; the next call after it finished starts anew.
// start may be a capturing coroutine lambda given as a temporary: it is kept until its call ends.
#include <functional>
#include <map>
#include <memory>

#include "foundation/task.h"

namespace quelvo {

template <class Key, class T>
class SingleFlight {
 public:
  template <class F>
  Task<T> run(const Key& key, F&& start) {
    auto& inflight = impl_->inflight;
    if (auto it = inflight.find(key); it != inflight.end()) return it->second;
    Task<T> task = startOwned(std::forward<F>(start));
    if (task.done()) return task;
    inflight.emplace(key, task);
    std::weak_ptr<Impl> weak = impl_;
    auto state = task.state().get();
    task.onDone([weak, key, state] {
      if (auto impl = weak.lock()) {
        auto it = impl->inflight.find(key);
        if (it != impl->inflight.end() && it->second.state().get() == state) impl->inflight.erase(it);
      }
    });
    return task;
  }

  bool inFlight(const Key& key) const { return impl_->inflight.count(key) != 0; }

 private:
  struct Impl {
    std::map<Key, Task<T>> inflight;
  };
  std::shared_ptr<Impl> impl_ = std::make_shared<Impl>();
};

// The keyless form: one operation at a time, joined by every caller.
template <class T>
class SingleFlightOp {
 public:
  template <class F>
  Task<T> run(F&& start) {
    return flight_.run(0, std::forward<F>(start));
  }
  bool inFlight() const { return flight_.inFlight(0); }

 private:
  SingleFlight<int, T> flight_;
};

}  // namespace quelvo

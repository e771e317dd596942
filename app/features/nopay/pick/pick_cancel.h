#pragma once
// The picker's way out of a run: a failure that ends the pick, raised from any depth, and the
// race of a wait against the pick's cancel signal.
#include <exception>
#include <memory>
#include <utility>

#include "features/nopay/pick/nopay_pick_types.h"
#include "foundation/lifetime.h"
#include "foundation/task.h"

namespace quelvo {

// Ends the run with its failure; private to the picker.
struct NopayPickFatal {
  NopayPickFailure failure;
};
inline NopayPickFatal nopayCancelledFatal() {
  return NopayPickFatal{NopayPickFailure{NopayPickFailureKind::cancelled, std::nullopt}};
}

// The picker went away while a coroutine of it waited: nothing of it may be touched.
struct NopayPickerGone {};
inline void nopayPickStay(const Alive& alive) {
  if (!alive) throw NopayPickerGone{};
}

// Marks the task's failure as seen, for work whose result nobody may read.
template <class T>
void nopayPickIgnoreErrors(const Task<T>& work) {
  std::weak_ptr<typename Task<T>::State> state = work.state();
  work.onDone([state] {
    if (auto s = state.lock()) {
      try {
        Task<T>(s).get();
      } catch (...) {
      }
    }
  });
}

// The work's answer, unless the cancel signal comes first: then the cancelled fatal, and the
// work finishes unobserved.
template <class T>
Task<T> nopayUnlessCancelled(Task<T> work, bool cancelled, Task<void> signal) {
  nopayPickIgnoreErrors(work);
  if (cancelled) throw nopayCancelledFatal();
  Completer<bool> first;
  work.onDone([first] { first.complete(true); });
  signal.onDone([first] { first.complete(false); });
  Task<bool> racing = first.future();
  const bool workFirst = co_await racing;
  if (!workFirst) throw nopayCancelledFatal();
  co_return co_await work;
}

}  // namespace quelvo

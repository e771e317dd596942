#pragma once
// The one way a catch (...) that goes on after an ordinary failure lets a cancellation through.
// A BrokenPromise says the world that was to answer is gone: the coroutine that sees it ends
// instead of running its failure branch (a notice, a retry, a write) for an owner that has gone.
//
//   } catch (...) {
//     rethrowIfCancelled();
//     kLog.warn("not saved: {}", describeCurrentException().logLine());
//   }
//
// tools/check-coroutines finds a catch (...) that can see a BrokenPromise and does neither this,
// nor catch BrokenPromise before it, nor pass the exception on.
#include <exception>

#include "foundation/task.h"

namespace quelvo {

// Called first inside a catch (...): rethrows a BrokenPromise, returns for anything else.
inline void rethrowIfCancelled() {
  try {
    throw;
  } catch (const BrokenPromise&) {
    throw;
  } catch (...) {
  }
}

// Whether a failure kept in an exception_ptr is a cancellation; null is none.
inline bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BrokenPromise&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The same for a failure kept in an exception_ptr, to be sorted after a cleanup.
inline void rethrowIfCancelled(const std::exception_ptr& error) {
  if (isCancellation(error)) std::rethrow_exception(error);
}

}  // namespace quelvo

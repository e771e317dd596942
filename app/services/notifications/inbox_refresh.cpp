#include "services/notifications/inbox_refresh.h"

#include <utility>

#include "foundation/cancellation.h"

namespace quelvo {

Task<void> InboxRefresh::run(Body body, bool force) {
  if (running_) {
    if (force) again_ = true;
    return *running_;
  }
  Completer<void> done;
  running_ = done.future();
  spawn(_loop(shared_from_this(), std::move(body), done), "inbox refresh");
  return done.future();
}

Task<void> InboxRefresh::_loop(std::shared_ptr<InboxRefresh> self, Body body,
                               Completer<void> done) {
  std::exception_ptr error;
  try {
    do {
      self->again_ = false;
      auto pass = body();
      co_await pass;
    } while (self->again_);
  } catch (...) {
    rethrowIfCancelled();
    error = std::current_exception();
  }
  // Free before anyone hears the end, so a caller woken by it starts a new run.
  self->running_.reset();
  self->again_ = false;
  if (error) {
    done.completeError(error);
  } else {
    done.complete();
  }
}

}  // namespace quelvo

/*
 * Runs at most one timer, that of the current stage, and records the first limit that runs out
 * before telling the owner. Progress calls move forward only; start() and restart() go back to
 * connecting, and restart() does nothing once stop() has been called.
 */
#include "services/my_api/http/request_phase_timer.h"

namespace quelvo {

RequestPhaseTimer::RequestPhaseTimer(HttpDuration connect, HttpDuration send, HttpDuration receive,
                                     Expired onExpired)
    : connect_(connect), send_(send), receive_(receive), onExpired_(std::move(onExpired)) {}

void RequestPhaseTimer::arm(HttpDuration d, HttpErrorKind kind) {
  // Cancelling comes first, so a stage without a limit still ends the timer of the stage before
  // it.
  timer_.cancel();
  if (d <= HttpDuration::zero() || expired_) return;
  timer_ = scheduler().after(d, [this, kind] {
    if (expired_ || phase_ == Phase::Done) return;
    expired_ = kind;
    if (onExpired_) onExpired_(kind);
  });
}

void RequestPhaseTimer::start() {
  phase_ = Phase::Connecting;
  arm(connect_, HttpErrorKind::connectionTimeout);
}

void RequestPhaseTimer::restart() {
  if (phase_ == Phase::Done) return;
  start();
}

void RequestPhaseTimer::connected() {
  if (phase_ != Phase::Connecting) return;
  phase_ = Phase::Sending;
  wasConnected_ = true;
  arm(send_, HttpErrorKind::sendTimeout);
}

void RequestPhaseTimer::requestSent() {
  if (phase_ == Phase::Connecting) connected();
  if (phase_ != Phase::Sending) return;
  phase_ = Phase::Receiving;
  wasSent_ = true;
  arm(receive_, HttpErrorKind::receiveTimeout);
}

void RequestPhaseTimer::received() {
  // Data may arrive before the later stages were reported; passing through them keeps
  // wasConnected_ and wasSent_ true.
  if (phase_ == Phase::Connecting || phase_ == Phase::Sending) requestSent();
  if (phase_ != Phase::Receiving) return;
  arm(receive_, HttpErrorKind::receiveTimeout);
}

void RequestPhaseTimer::stop() {
  phase_ = Phase::Done;
  timer_.cancel();
}

}  // namespace quelvo

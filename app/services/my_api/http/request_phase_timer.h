#pragma once
// Separate limits for the stages of one request, on the scheduler's clock: connecting (resolve,
// connect, TLS), sending the request, and receiving (the wait for the answer's headers and then
// the gap between two chunks of its body). libsoup's own time-out is an idle time-out and cannot
// tell the stages apart.
#include <functional>
#include <optional>

#include "foundation/scheduler.h"
#include "services/my_api/http/http_error.h"

namespace quelvo {

class RequestPhaseTimer {
 public:
  enum class Phase { Idle, Connecting, Sending, Receiving, Done };
  using Expired = std::function<void(HttpErrorKind)>;

  RequestPhaseTimer(HttpDuration connect, HttpDuration send, HttpDuration receive,
                    Expired onExpired);

  void start();        // connecting
  void connected();    // sending (no-op once past connecting)
  void requestSent();  // receiving
  void received();     // data arrived: the receive limit starts again
  void stop();
  // Stops the running limit without leaving the phase (a streamed body between two reads).
  void pause() { timer_.cancel(); }
  // Back to connecting (a restart of the message on a new connection).
  void restart();

  Phase phase() const { return phase_; }
  bool isConnected() const { return wasConnected_; }
  bool wasSent() const { return wasSent_; }
  // The limit that ran out, if one did.
  std::optional<HttpErrorKind> expired() const { return expired_; }

 private:
  void arm(HttpDuration d, HttpErrorKind kind);

  HttpDuration connect_, send_, receive_;
  Expired onExpired_;
  Phase phase_ = Phase::Idle;
  bool wasConnected_ = false;
  bool wasSent_ = false;
  std::optional<HttpErrorKind> expired_;
  ScopedTimer timer_;
};

}  // namespace quelvo

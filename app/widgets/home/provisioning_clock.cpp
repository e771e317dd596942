/*
 * Takes the elapsed time from the service's record when there is one, else from a local start that
 * is read asynchronously. Both start() and update() lead to a sync, which shows the time and
 * starts the ticker; the ticks then recompute it, call onReached and end the counting. Every
 * resumption or tick checks the lifetime token before it touches members.
 */
#include "widgets/home/provisioning_clock.h"

#include "services/server_config_timer.h"

namespace quelvo {

Duration ProvisioningClock::_eta() const {
  return in_.record ? std::chrono::duration_cast<Duration>(in_.record->eta)
                    : std::chrono::duration_cast<Duration>(kProvisioningDefaultEta);
}

Duration ProvisioningClock::_overdueAfter() const {
  return in_.record ? std::chrono::duration_cast<Duration>(in_.record->overdueAfter)
                    : std::chrono::duration_cast<Duration>(kProvisioningDefaultOverdueAfter);
}

std::optional<Duration> ProvisioningClock::_computeElapsed() const {
  const WallTime now = scheduler().wallNow();
  if (in_.record) {
    const auto e = in_.record->elapsedAt(now);
    if (!e) return std::nullopt;
    return std::chrono::duration_cast<Duration>(*e);
  }
  if (!_localStart) return std::nullopt;
  const auto span = std::chrono::duration_cast<Duration>(now - *_localStart);
  return span.count() < 0 ? Duration(0) : span;
}

void ProvisioningClock::start(ProvisioningClockInputs inputs) {
  in_ = std::move(inputs);
  auto sync = _syncElapsed();
  spawn(sync, "provisioning clock");
}

void ProvisioningClock::update(ProvisioningClockInputs inputs) {
  // Both comparisons read the old in_, so they must come before the move. An update with the same
  // record still takes in a new onReached.
  const bool newService = inputs.serviceId != in_.serviceId;
  const bool sameRecord = inputs.record == in_.record;
  in_ = std::move(inputs);
  if (newService) {
    _reached = false;
    _localStart.reset();
    _startRead = false;
  } else if (sameRecord) {
    return;
  }
  auto sync = _syncElapsed();
  spawn(sync, "provisioning clock");
}

Task<void> ProvisioningClock::_syncElapsed() {
  const Alive alive = guard_.token();
  if (!in_.record && !_localStart && !_startRead) {
    const std::string id = in_.serviceId;
    auto reading = ServerConfigTimer::getConfigStartTime(id);
    auto start = co_await reading;
    // During the wait the clock may have been destroyed or given another service; alive is tested
    // first because in_ is itself a member.
    if (!alive || in_.serviceId != id) co_return;
    _startRead = true;
    _localStart = start;
  }
  const auto e = _computeElapsed();
  _show(e);
  if (!e) co_return;
  // A wait already over at sync sets the flag silently, so _tick() will not call onReached for it.
  if (_eta().count() > 0 && *e >= _eta()) _reached = true;
  _startTicker();
}

void ProvisioningClock::_startTicker() {
  _ticker = scheduler().periodic(kProvisioningTick, [this, alive = guard_.token()] {
    if (alive) _tick();
  });
}

void ProvisioningClock::_tick() {
  const auto e = _computeElapsed();
  _show(e);
  if (!e) return;
  if (!_reached && _eta().count() > 0 && *e >= _eta()) {
    _reached = true;
    if (in_.onReached) {
      const Alive alive = guard_.token();
      // A copy, because the callback may replace in_ or destroy the clock while it runs.
      auto reached = in_.onReached;
      reached();
      if (!alive) return;  // the callback let the notice go
    }
  }
  // With an overdue limit of 10 minutes, counting ends at 11.
  if (*e >= _overdueAfter() + kProvisioningTail) _ticker.cancel();
}

void ProvisioningClock::_show(std::optional<Duration> e) {
  _elapsed = e;
  if (changed_) changed_();
}

}  // namespace quelvo

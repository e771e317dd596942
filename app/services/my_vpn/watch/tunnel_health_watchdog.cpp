/*
 * Judges a tunnel by probing it and turns the verdict into an action on a retry schedule.
 * inspect() runs as a coroutine that rechecks the session number and the caller's tests after
 * every wait; decide() then spends quick retries first, a pending network change next and the
 * backoff steps last. Both work on one shared State, which sessionStarted(), userConnected(),
 * beginRecovery() and networkChanged() adjust. The caller is expected to pass each verdict to
 * decide() and to call beginRecovery() before the session a recovery opens.
 */
#include "services/my_vpn/watch/tunnel_health_watchdog.h"

#include <exception>

#include "foundation/log.h"
#include "models/wire_name_table.h"

namespace quelvo {

namespace {

// A health's wire names are its member names.
constexpr MemberNames<3> kHealthNames{"alive", "dead", "unknown"};
constexpr MemberNames<3> kActionNames{"none", "reconnect", "giveUp"};
constexpr MemberNames<3> kActionWireNames{"none", "reconnect", "give_up"};

constexpr Logger kLog("TunnelHealthWatchdog");

}  // namespace

struct TunnelHealthWatchdog::State {
  Probe trafficProbe;
  Probe networkProbe;
  Test connected;
  Test busy;

  int64_t session = 0;
  std::optional<int64_t> inspectingSession;
  bool quickRetryPending = false;
  int quickRetries = 0;
  bool networkChangePending = false;
  std::string networkChangeReason = "network_change";
  std::optional<MonoTime> lastNetworkChangeReconnect;
  std::optional<MonoTime> nextRetryAt;
  size_t backoffStep = 0;
  std::string reason = "dead";
  bool recovering = false;

  void clearRetryState() {
    nextRetryAt.reset();
    backoffStep = 0;
    networkChangePending = false;
  }
  void clearQuickRetries() {
    quickRetryPending = false;
    quickRetries = 0;
  }
};

namespace {

using State = TunnelHealthWatchdog::State;

bool holds(const TunnelHealthWatchdog::Test& test) {
  try {
    // An empty or throwing test counts as false: for `connected` that ends an inspection as
    // unknown, for `busy` it reads as not busy.
    return test && test();
  } catch (const std::exception& e) {
    kLog.debug("test failed: {}", e.what());
    return false;
  }
}

// Clears the inspecting mark on every way out, unless a newer inspection took it.
struct InspectionMark {
  std::shared_ptr<State> s;
  int64_t session;
  InspectionMark(std::shared_ptr<State> state, int64_t of) : s(std::move(state)), session(of) {
    s->inspectingSession = session;
  }
  InspectionMark(const InspectionMark&) = delete;
  InspectionMark& operator=(const InspectionMark&) = delete;
  ~InspectionMark() {
    if (s->inspectingSession == session) s->inspectingSession.reset();
  }
};

// The probe is taken by reference, so it must outlive the wait; inspectOn() ensures this by
// holding State in its own frame. A std::exception from the probe yields onError instead of
// reaching the caller.
Task<bool> probeOnce(const TunnelHealthWatchdog::Probe& probe, bool onError) {
  try {
    Task<bool> probing = probe();
    co_return co_await probing;
  } catch (const std::exception& e) {
    kLog.debug("probe failed: {}", e.what());
  }
  co_return onError;
}

Task<TunnelHealth> inspectOn(std::shared_ptr<State> s, bool settle) {
  const int64_t session = s->session;
  if (s->inspectingSession == session) co_return TunnelHealth::unknown;
  InspectionMark mark(s, session);
  auto current = [&s, session] {
    return s->session == session && holds(s->connected) && !holds(s->busy);
  };
  if (!current()) co_return TunnelHealth::unknown;
  if (settle) {
    co_await sleep(kHealthSettle);
    if (!current()) co_return TunnelHealth::unknown;
  }
  // One answered probe is enough for alive. Dead takes two failures: with settle, at least 2 + 3 s
  // pass before the network is even asked about.
  for (int probe = 1; probe <= kHealthTrafficProbes; ++probe) {
    if (!current()) co_return TunnelHealth::unknown;
    Task<bool> probing = probeOnce(s->trafficProbe, false);
    const bool traffic = co_await probing;
    if (!current()) co_return TunnelHealth::unknown;
    if (traffic) co_return TunnelHealth::alive;
    if (probe < kHealthTrafficProbes) co_await sleep(kHealthProbeSpacing);
  }
  if (!current()) co_return TunnelHealth::unknown;
  // A probe that cannot tell counts as online: only a device known to be offline spares the
  // tunnel.
  Task<bool> asking = probeOnce(s->networkProbe, true);
  const bool online = co_await asking;
  if (!current()) co_return TunnelHealth::unknown;
  co_return online ? TunnelHealth::dead : TunnelHealth::unknown;
}

}  // namespace

std::string toString(TunnelHealth health) {
  return memberText("TunnelHealth", kHealthNames, health, "unknown");
}

std::string toString(TunnelHealthAction action) {
  return memberText("TunnelHealthAction", kActionNames, action, "none");
}

std::string_view wireName(TunnelHealth health) {
  return memberName(kHealthNames, health, "unknown");
}

std::string_view wireName(TunnelHealthAction action) {
  return memberName(kActionWireNames, action, "none");
}

TunnelHealthWatchdog::TunnelHealthWatchdog(Probe trafficProbe, Probe networkProbe, Test connected,
                                           Test busy)
    : state_(std::make_shared<State>()) {
  state_->trafficProbe = std::move(trafficProbe);
  state_->networkProbe = std::move(networkProbe);
  state_->connected = std::move(connected);
  state_->busy = std::move(busy);
}

Task<TunnelHealth> TunnelHealthWatchdog::inspect(bool settle) { return inspectOn(state_, settle); }

TunnelHealthAction TunnelHealthWatchdog::decide(TunnelHealth health) {
  State& s = *state_;
  const MonoTime now = scheduler().now();
  switch (health) {
    case TunnelHealth::alive:
      // A live tunnel makes the next quick retry available but does not refund those already used;
      // the count restarts only with a session outside recovery or a user connect.
      if (s.quickRetries < kHealthQuickRetries) s.quickRetryPending = false;
      s.clearRetryState();
      return TunnelHealthAction::none;
    case TunnelHealth::unknown:
      return TunnelHealthAction::none;
    case TunnelHealth::dead:
      break;
  }
  // One quick retry per stretch of dead verdicts: a second dead with no alive in between falls
  // through to the checks below.
  if (!s.quickRetryPending && s.quickRetries < kHealthQuickRetries) {
    s.quickRetryPending = true;
    ++s.quickRetries;
    s.reason = s.networkChangePending ? s.networkChangeReason : "dead";
    s.networkChangePending = false;
    return TunnelHealthAction::reconnect;
  }
  if (s.networkChangePending) {
    s.networkChangePending = false;
    // Only this path stamps the time, so a change used up by a quick retry does not start the 600
    // s interval in networkChanged().
    s.lastNetworkChangeReconnect = now;
    s.reason = s.networkChangeReason;
    return TunnelHealthAction::reconnect;
  }
  // The first dead verdict to get here only starts the clock: 120 s of giveUp follow.
  if (!s.nextRetryAt) {
    s.nextRetryAt = now + kHealthBackoff[0];
    return TunnelHealthAction::giveUp;
  }
  if (now < *s.nextRetryAt) return TunnelHealthAction::giveUp;
  // With steps of 120, 300, 900 and 1800 s, the first backoff reconnect moves to step 1 and sets
  // the next one 300 s away; once reached, the last step repeats.
  if (s.backoffStep + 1 < kHealthBackoff.size()) ++s.backoffStep;
  s.nextRetryAt = now + kHealthBackoff[s.backoffStep];
  s.reason = "backoff";
  return TunnelHealthAction::reconnect;
}

void TunnelHealthWatchdog::sessionStarted() {
  State& s = *state_;
  // A new number makes any inspection still running end as unknown at its next check.
  ++s.session;
  if (s.recovering) {
    // The recovery's own session keeps the schedule it runs under.
    s.recovering = false;
    return;
  }
  s.clearQuickRetries();
  s.clearRetryState();
}

void TunnelHealthWatchdog::userConnected() {
  State& s = *state_;
  ++s.session;
  s.recovering = false;
  s.clearQuickRetries();
  s.clearRetryState();
}

bool TunnelHealthWatchdog::beginRecovery() {
  // Consumed by the next sessionStarted(), which then keeps the quick retry count and the backoff.
  state_->recovering = true;
  return true;
}

bool TunnelHealthWatchdog::networkChanged(std::string reason) {
  State& s = *state_;
  if (s.networkChangePending) return false;
  if (s.lastNetworkChangeReconnect) {
    const auto since = scheduler().now() - *s.lastNetworkChangeReconnect;
    // Both signs are checked, so the distance counts in either direction: 599 s refuses the
    // change, 600 s takes it.
    if (since < kHealthNetworkChangeInterval && -since < kHealthNetworkChangeInterval) return false;
  }
  s.networkChangePending = true;
  s.networkChangeReason = std::move(reason);
  return true;
}

const std::string& TunnelHealthWatchdog::reason() const { return state_->reason; }

std::optional<MonoTime> TunnelHealthWatchdog::nextRetryAt() const { return state_->nextRetryAt; }

}  // namespace quelvo

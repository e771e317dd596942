/*
 * Carries a trial from start through connecting, active and paused to ended by taking a state by
 * value, changing a copy and returning it. Server answers go through onStatus, which onConfirmed
 * reuses; time passing goes through tick, which hands ends to onLocalEnd. The lease fields tie the
 * steps together: onConnectIssued sets them, tick lets them lapse, and the ends clear them. An
 * event that does not fit the current phase mostly returns the state unchanged, so callers may
 * send it without checking first.
 */
#include "features/nopay/state/nopay_machine.h"

#include <algorithm>

namespace quelvo {

namespace {

using std::nullopt;

// The update that clears the connect and prepared leases.
NopayStateUpdate nopayMachineClearLeases() {
  // Each value is a filled update holding an empty optional, which copyWith writes as "empty".
  // Assigning nullopt here would mean "leave alone" and keep the old lease.
  NopayStateUpdate u;
  u.connectRequestId = std::optional<std::string>();
  u.connectIssuedAt = std::optional<ServerTime>();
  u.preparedRequestId = std::optional<std::string>();
  u.preparedIssuedAt = std::optional<ServerTime>();
  return u;
}

// The update that moves to connecting with the connect just issued.
NopayStateUpdate nopayMachineConnecting(const NopayConnect& connect, ServerTime now) {
  NopayStateUpdate u;
  u.phase = NopayPhase::connecting;
  u.connectRequestId = std::optional(connect.requestId);
  u.connectIssuedAt = std::optional(now);
  u.leaseSeconds = connect.leaseS;
  return u;
}

// The lease as a duration; a server value too large for the clock is held at a century.
std::chrono::seconds nopayMachineLease(int64_t seconds) {
  // The hold works both ways: a negative lease passes through and simply lapses early. With -10 s
  // and the 5 s grace, the limit lies 5 s before the issue time.
  constexpr int64_t kNopayMachineLeaseLimitS = 3'153'600'000;
  return std::chrono::seconds(
      std::clamp(seconds, -kNopayMachineLeaseLimitS, kNopayMachineLeaseLimitS));
}

// One field of an update: absent leaves the field alone.
template <class T, class U>
void nopayMachineTake(T& field, const NopaySet<U>& update) {
  // For a field that may be empty, `*update` is itself an optional, so an empty one clears the
  // field.
  if (update) field = *update;
}

template <class T>
std::string nopayMachineText(const std::optional<T>& value, auto text) {
  return value ? std::string(text(*value)) : std::string("null");
}

}  // namespace

std::string_view nopayPhaseName(NopayPhase phase) { return nopayWire(phase); }

std::string_view nopayEndReasonName(NopayEndReason reason) {
  // These two reasons get their spelling here; the others use their wire name.
  switch (reason) {
    case NopayEndReason::trafficCap:
      return "trafficCap";
    case NopayEndReason::existingCustomer:
      return "existingCustomer";
    default:
      return nopayWire(reason);
  }
}

NopayStatusStamp NopayStatusStamp::next() {
  // Counting begins at 1, so 0 belongs to a state that has never had a status written.
  static uint64_t last = 0;
  return {++last};
}

const NopayState& NopayState::initial() {
  static const NopayState kNopayInitialState;
  return kNopayInitialState;
}

NopayState NopayState::copyWith(const NopayStateUpdate& u) const {
  NopayState s = *this;
  nopayMachineTake(s.phase, u.phase);
  nopayMachineTake(s.trialId, u.trialId);
  nopayMachineTake(s.flow, u.flow);
  nopayMachineTake(s.sessionNo, u.sessionNo);
  // Handled apart from the other fields because a write, even of an equal status, must draw a new
  // stamp. An update without a status keeps the old stamp.
  if (u.status) {
    s.status = *u.status;
    s.statusStamp = NopayStatusStamp::next();
  }
  nopayMachineTake(s.startExpiresAt, u.startExpiresAt);
  nopayMachineTake(s.connectRequestId, u.connectRequestId);
  nopayMachineTake(s.connectIssuedAt, u.connectIssuedAt);
  nopayMachineTake(s.leaseSeconds, u.leaseSeconds);
  nopayMachineTake(s.preparedRequestId, u.preparedRequestId);
  nopayMachineTake(s.preparedIssuedAt, u.preparedIssuedAt);
  nopayMachineTake(s.expiresAt, u.expiresAt);
  nopayMachineTake(s.pausedRemainingS, u.pausedRemainingS);
  nopayMachineTake(s.endedAt, u.endedAt);
  nopayMachineTake(s.endReason, u.endReason);
  return s;
}

std::string NopayState::toString() const {
  return "NopayState(" + std::string(nopayPhaseName(phase)) +
         " trial=" + nopayMachineText(trialId, [](int64_t v) { return std::to_string(v); }) +
         " session=" + std::to_string(sessionNo) + " expires=" +
         nopayMachineText(expiresAt, [](ServerTime t) { return nopayTimeString(t); }) + " ended=" +
         nopayMachineText(endReason, [](NopayEndReason r) { return nopayEndReasonName(r); }) + ")";
}

NopayState NopayMachine::onStarted(const NopayStart& start) {
  // Built from a blank state, not from the previous one, so no end time, lease or session number
  // of an earlier trial survives.
  NopayState s;
  s.phase = NopayPhase::started;
  s.trialId = start.trialId;
  s.flow = start.flow;
  s.status = start.status;
  s.statusStamp = NopayStatusStamp::next();
  s.startExpiresAt = start.startExpiresAt;
  return s;
}

NopayState NopayMachine::onConnectIssued(const NopayState& state, const NopayConnect& connect,
                                         ServerTime now) {
  // A prepared connect only stores its lease and leaves the phase at started. It shares
  // leaseSeconds with the ordinary connect, so the latest one issued sets the length.
  if (connect.prepared) {
    if (state.phase != NopayPhase::started) return state;
    NopayStateUpdate u;
    u.preparedRequestId = std::optional(connect.requestId);
    u.preparedIssuedAt = std::optional(now);
    u.leaseSeconds = connect.leaseS;
    return state.copyWith(u);
  }
  // A further connect while connecting replaces the request id and restarts the lease from now.
  // The prepared one is dropped with it, as only one lease may be running.
  if (state.phase == NopayPhase::started || state.phase == NopayPhase::connecting) {
    NopayStateUpdate u = nopayMachineConnecting(connect, now);
    u.preparedRequestId = std::optional<std::string>();
    u.preparedIssuedAt = std::optional<ServerTime>();
    return state.copyWith(u);
  }
  // A bonus session reopens an ended trial under the next number, for example 1 becomes 2. The old
  // end and deadline must go, or the new session would carry the finished one's times.
  if (state.phase == NopayPhase::ended && bonusWindowOpen(state, now)) {
    NopayStateUpdate u = nopayMachineConnecting(connect, now);
    u.sessionNo = state.sessionNo + 1;
    u.endedAt = std::optional<ServerTime>();
    u.endReason = std::optional<NopayEndReason>();
    u.expiresAt = std::optional<ServerTime>();
    u.pausedRemainingS = std::optional<int64_t>();
    return state.copyWith(u);
  }
  return state;
}

NopayState NopayMachine::onStatus(const NopayState& state, const TrialStatus& status,
                                  ServerTime now) {
  // Answers can arrive out of order. With one from 10:00:05 held, one from 10:00:03 is dropped
  // whole, while an equal time is taken and stamped. If either side lacks a server time, the order
  // is unknown and the answer is taken.
  if (state.status && state.status->serverNow && status.serverNow &&
      *status.serverNow < *state.status->serverNow) {
    return state;
  }
  NopayState s = state;
  // A zero id or an absent flow means the answer does not say, so the held value stays.
  if (status.trialId != 0) s.trialId = status.trialId;
  if (status.flow) s.flow = status.flow;
  s.sessionNo = status.sessionNo;
  s.status = status;
  s.statusStamp = NopayStatusStamp::next();

  switch (status.state) {
    // Only the connect lease is cleared; a prepared one stays usable in this phase.
    case NopayTrialState::started:
      s.phase = NopayPhase::started;
      s.connectRequestId.reset();
      s.connectIssuedAt.reset();
      break;
    case NopayTrialState::connecting:
      s.phase = NopayPhase::connecting;
      // tick needs an issue time to let the connect lapse. An existing one is kept, so repeated
      // connecting answers do not stretch the lease.
      if (!s.connectIssuedAt) s.connectIssuedAt = now;
      break;
    case NopayTrialState::active:
      s = s.copyWith(nopayMachineClearLeases());
      s.phase = NopayPhase::active;
      // An answer without a deadline keeps the one already held.
      if (status.expiresAt) s.expiresAt = status.expiresAt;
      s.startExpiresAt.reset();
      s.pausedRemainingS.reset();
      s.endedAt.reset();
      s.endReason.reset();
      break;
    case NopayTrialState::paused:
      s.phase = NopayPhase::paused;
      if (status.expiresAt) s.expiresAt = status.expiresAt;
      s.pausedRemainingS = status.remainingS;
      s.connectRequestId.reset();
      s.connectIssuedAt.reset();
      s.endedAt.reset();
      s.endReason.reset();
      break;
    case NopayTrialState::ended: {
      const NopayEndReason reason = status.endReason.value_or(NopayEndReason::unknown);
      // The first end time is kept, since the bonus window counts from it. If the trial ended at
      // 12:00 and another ended answer comes at 15:00, the window still closes at 12:00 the next
      // day. A first expired answer uses its deadline, not the moment it was heard.
      if (state.phase == NopayPhase::ended && state.endedAt) {
        s.endedAt = state.endedAt;
      } else if (reason == NopayEndReason::expired) {
        s.endedAt = status.expiresAt.value_or(now);
      } else {
        s.endedAt = now;
      }
      // This update touches only the four lease fields, so the endedAt chosen above survives.
      s = s.copyWith(nopayMachineClearLeases());
      s.phase = NopayPhase::ended;
      s.endReason = reason;
      if (status.expiresAt) s.expiresAt = status.expiresAt;
      s.startExpiresAt.reset();
      s.pausedRemainingS.reset();
      break;
    }
    // The phase stays, though the status, its stamp and the session number were already taken
    // above.
    case NopayTrialState::unknown:
      break;
  }
  return s;
}

NopayState NopayMachine::onConfirmed(const NopayState& state, const NopayDeadlineResult& confirm,
                                     ServerTime now) {
  NopayState s = onStatus(state, confirm.status, now);
  // The confirmation's own deadline fills in only when neither its status nor the held state gave
  // one.
  if (s.phase == NopayPhase::active && !s.expiresAt) {
    if (const auto deadline = confirm.deadline()) s.expiresAt = *deadline;
  }
  return s;
}

NopayState NopayMachine::tick(const NopayState& state, ServerTime now) {
  switch (state.phase) {
    case NopayPhase::started: {
      NopayState s = state;
      // With a 90 s lease and 5 s of grace, a prepared connect lapses 95 s after issue; the trial
      // itself goes on.
      if (s.preparedIssuedAt &&
          now >= *s.preparedIssuedAt + nopayMachineLease(s.leaseSeconds) + kLeaseGrace) {
        s.preparedRequestId.reset();
        s.preparedIssuedAt.reset();
      }
      // No grace here, and the end is dated at the deadline, however late this tick comes.
      if (s.startExpiresAt && now >= *s.startExpiresAt) {
        return onLocalEnd(s, NopayEndReason::abandoned, *s.startExpiresAt);
      }
      return s;
    }
    case NopayPhase::connecting: {
      if (state.connectIssuedAt &&
          now >= *state.connectIssuedAt + nopayMachineLease(state.leaseSeconds) + kLeaseGrace) {
        NopayState s = state;
        s.phase = NopayPhase::started;
        s.connectRequestId.reset();
        s.connectIssuedAt.reset();
        // Ticks again so that a start deadline that passed during the connect ends the trial now,
        // not on the next tick. The phase is started by then, so this goes one level deep.
        return tick(s, now);
      }
      return state;
    }
    case NopayPhase::active:
      // Waits 5 s past the deadline, leaving room for a server answer to move it. onLocalEnd then
      // dates the end at the deadline, not at the `now` passed here.
      if (state.expiresAt && now >= *state.expiresAt + kExpiryGrace) {
        return onLocalEnd(state, NopayEndReason::expired, now);
      }
      return state;
    default:
      return state;
  }
}

NopayState NopayMachine::onLocalEnd(const NopayState& state, NopayEndReason reason, ServerTime at) {
  // With no session there is nothing to end, and an ended one keeps its first reason and time.
  if (state.phase == NopayPhase::none || state.phase == NopayPhase::ended) return state;
  NopayState s = state.copyWith(nopayMachineClearLeases());
  s.phase = NopayPhase::ended;
  s.endReason = reason;
  s.endedAt = reason == NopayEndReason::expired && state.expiresAt ? *state.expiresAt : at;
  s.startExpiresAt.reset();
  s.pausedRemainingS.reset();
  return s;
}

NopayState NopayMachine::onError(const NopayState& state, const NopayError& error, ServerTime now) {
  switch (error.code()) {
    case NopayErrorCode::unauthorized:
      return NopayState::initial();
    // The leases go in any phase, but only connecting steps back; an active session stays active.
    case NopayErrorCode::leaseLapsed: {
      NopayState s = state.copyWith(nopayMachineClearLeases());
      if (state.phase == NopayPhase::connecting) s.phase = NopayPhase::started;
      return s;
    }
    // Applies in every phase, so unlike onLocalEnd it also replaces the reason and time of an
    // earlier end.
    case NopayErrorCode::revoked: {
      NopayState s = state.copyWith(nopayMachineClearLeases());
      s.phase = NopayPhase::ended;
      s.endReason = NopayEndReason::revoked;
      s.endedAt = now;
      s.startExpiresAt.reset();
      return s;
    }
    default:
      return state;
  }
}

// An empty result means that no countdown is known, which differs from 0, a finished one.
std::optional<int64_t> NopayMachine::remainingSeconds(const NopayState& state, ServerTime now) {
  switch (state.phase) {
    case NopayPhase::ended:
      return 0;
    case NopayPhase::paused:
      if (state.pausedRemainingS) return state.pausedRemainingS;
      return state.status ? state.status->remainingS : nullopt;
    case NopayPhase::active: {
      if (state.expiresAt) {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(*state.expiresAt - now).count();
        // Rounds up, so 0 appears only once the deadline is reached: 1 ms gives 1, 1000 ms gives 1
        // and 1001 ms gives 2.
        return ms > 0 ? (ms + 999) / 1000 : 0;
      }
      return state.status ? state.status->remainingS : nullopt;
    }
    default:
      return nullopt;
  }
}

bool NopayMachine::bonusWindowOpen(const NopayState& state, ServerTime now) {
  if (state.phase != NopayPhase::ended || !state.status || !state.status->bonusAvailable) {
    return false;
  }
  // The window is 24 hours and shuts exactly at its end. Without an end time it counts as open,
  // leaving the last status's bonus flag to decide.
  return !state.endedAt || now < *state.endedAt + kBonusWindow;
}

}  // namespace quelvo

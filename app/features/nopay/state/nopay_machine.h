#pragma once
// The trial session's state and the pure reducer that turns each event (a start, a connect, a
// server status, a confirmation, a clock tick, a local end, an error) into the next state. The
// reducer keeps no time of its own: every operation is given the server-anchored now.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/nopay_messages.h"
#include "features/nopay/models/trial_status.h"

namespace quelvo {

enum class NopayPhase { none, started, connecting, active, paused, ended };

template <>
struct NopayWire<NopayPhase> {
  static constexpr std::array<std::pair<NopayPhase, std::string_view>, 6> kNames{{
      {NopayPhase::none, "none"},
      {NopayPhase::started, "started"},
      {NopayPhase::connecting, "connecting"},
      {NopayPhase::active, "active"},
      {NopayPhase::paused, "paused"},
      {NopayPhase::ended, "ended"},
  }};
};

std::string_view nopayPhaseName(NopayPhase phase);
std::string_view nopayEndReasonName(NopayEndReason reason);

// A field update of `NopayState::copyWith`: absent leaves the field alone; for a field that may
// be empty, an update holding an empty value sets it to empty.
template <class T>
using NopaySet = std::optional<T>;
template <class T>
using NopaySetOrClear = std::optional<std::optional<T>>;

struct NopayStateUpdate {
  NopaySet<NopayPhase> phase;
  NopaySetOrClear<int64_t> trialId;
  NopaySetOrClear<NopayFlow> flow;
  NopaySet<int64_t> sessionNo;
  NopaySetOrClear<TrialStatus> status;
  NopaySetOrClear<ServerTime> startExpiresAt;
  NopaySetOrClear<std::string> connectRequestId;
  NopaySetOrClear<ServerTime> connectIssuedAt;
  NopaySet<int64_t> leaseSeconds;
  NopaySetOrClear<std::string> preparedRequestId;
  NopaySetOrClear<ServerTime> preparedIssuedAt;
  NopaySetOrClear<ServerTime> expiresAt;
  NopaySetOrClear<int64_t> pausedRemainingS;
  NopaySetOrClear<ServerTime> endedAt;
  NopaySetOrClear<NopayEndReason> endReason;
};

// Which status answer a state holds: a new stamp for every answer taken, so that a reader can
// tell a fresh answer from an equal old one. It takes no part in comparing states.
struct NopayStatusStamp {
  uint64_t value = 0;
  static NopayStatusStamp next();
  bool operator==(const NopayStatusStamp&) const { return true; }
};

struct NopayState {
  NopayPhase phase = NopayPhase::none;
  std::optional<int64_t> trialId;
  std::optional<NopayFlow> flow;
  int64_t sessionNo = 1;
  std::optional<TrialStatus> status;
  NopayStatusStamp statusStamp;
  std::optional<ServerTime> startExpiresAt;
  std::optional<std::string> connectRequestId;
  std::optional<ServerTime> connectIssuedAt;
  int64_t leaseSeconds = 90;
  std::optional<std::string> preparedRequestId;
  std::optional<ServerTime> preparedIssuedAt;
  std::optional<ServerTime> expiresAt;
  std::optional<int64_t> pausedRemainingS;
  std::optional<ServerTime> endedAt;
  std::optional<NopayEndReason> endReason;

  // No session: phase none, session 1, lease 90 s, all else empty. One shared value.
  static const NopayState& initial();
  NopayState copyWith(const NopayStateUpdate& update) const;
  // "NopayState(active trial=42 session=1 expires=2026-...Z ended=null)".
  std::string toString() const;
  bool operator==(const NopayState&) const = default;
};

class NopayMachine {
 public:
  static constexpr std::chrono::seconds kLeaseGrace{5};
  static constexpr std::chrono::seconds kExpiryGrace{5};
  static constexpr std::chrono::seconds kBonusWindow{86400};

  static NopayState onStarted(const NopayStart& start);
  static NopayState onConnectIssued(const NopayState& state, const NopayConnect& connect,
                                    ServerTime now);
  static NopayState onStatus(const NopayState& state, const TrialStatus& status, ServerTime now);
  static NopayState onConfirmed(const NopayState& state, const NopayDeadlineResult& confirm,
                                ServerTime now);
  static NopayState tick(const NopayState& state, ServerTime now);
  static NopayState onLocalEnd(const NopayState& state, NopayEndReason reason, ServerTime at);
  static NopayState onError(const NopayState& state, const NopayError& error, ServerTime now);
  static std::optional<int64_t> remainingSeconds(const NopayState& state, ServerTime now);
  static bool bonusWindowOpen(const NopayState& state, ServerTime now);
};

}  // namespace quelvo

#pragma once
// The trial's session status as the server reports it (GET /nopay/status and inside most other
// answers), the records nested in it, the common base of the confirm and extend answers, the
// carry-over of a tested route, and the trial's wire enumerations. Reading never fails on a
// field of its own: a key of the wrong type takes its default.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/models/nopay_json.h"

namespace quelvo {

enum class NopayTrialState { started, connecting, active, paused, ended, unknown };
enum class NopayMode { single, pair };
enum class NopayFlow { a, b, c };
enum class NopayEndReason {
  expired,
  stopped,
  trafficCap,
  revoked,
  existingCustomer,
  paid,
  abandoned,
  cancelled,
  killed,
  error,
  unknown,
};
enum class NopayStopReason { paid, cancelPick, signedInExisting };
enum class NopayHeartbeatPhase { pauseStart, beat, pauseEnd };

template <>
struct NopayWire<NopayTrialState> {
  static constexpr std::array<std::pair<NopayTrialState, std::string_view>, 6> kNames{{
      {NopayTrialState::started, "started"},
      {NopayTrialState::connecting, "connecting"},
      {NopayTrialState::active, "active"},
      {NopayTrialState::paused, "paused"},
      {NopayTrialState::ended, "ended"},
      {NopayTrialState::unknown, "unknown"},
  }};
};
template <>
struct NopayWire<NopayMode> {
  static constexpr std::array<std::pair<NopayMode, std::string_view>, 2> kNames{{
      {NopayMode::single, "single"},
      {NopayMode::pair, "pair"},
  }};
};
template <>
struct NopayWire<NopayFlow> {
  static constexpr std::array<std::pair<NopayFlow, std::string_view>, 3> kNames{{
      {NopayFlow::a, "A"},
      {NopayFlow::b, "B"},
      {NopayFlow::c, "C"},
  }};
};
template <>
struct NopayWire<NopayEndReason> {
  static constexpr std::array<std::pair<NopayEndReason, std::string_view>, 11> kNames{{
      {NopayEndReason::expired, "expired"},
      {NopayEndReason::stopped, "stopped"},
      {NopayEndReason::trafficCap, "traffic_cap"},
      {NopayEndReason::revoked, "revoked"},
      {NopayEndReason::existingCustomer, "existing_customer"},
      {NopayEndReason::paid, "paid"},
      {NopayEndReason::abandoned, "abandoned"},
      {NopayEndReason::cancelled, "cancelled"},
      {NopayEndReason::killed, "killed"},
      {NopayEndReason::error, "error"},
      {NopayEndReason::unknown, "unknown"},
  }};
};
template <>
struct NopayWire<NopayStopReason> {
  static constexpr std::array<std::pair<NopayStopReason, std::string_view>, 3> kNames{{
      {NopayStopReason::paid, "paid"},
      {NopayStopReason::cancelPick, "cancel_pick"},
      {NopayStopReason::signedInExisting, "signed_in_existing"},
  }};
};
template <>
struct NopayWire<NopayHeartbeatPhase> {
  static constexpr std::array<std::pair<NopayHeartbeatPhase, std::string_view>, 3> kNames{{
      {NopayHeartbeatPhase::pauseStart, "pause_start"},
      {NopayHeartbeatPhase::beat, "beat"},
      {NopayHeartbeatPhase::pauseEnd, "pause_end"},
  }};
};

// Unmatched and missing text give `unknown`.
NopayTrialState nopayTrialStateFromWire(const std::optional<std::string>& text);
// Missing gives none; unmatched gives `unknown`.
std::optional<NopayEndReason> nopayEndReasonFromWire(const std::optional<std::string>& text);

// The network type a start or connect request reports: "wifi", "cellular", "ethernet" or
// "unknown" (anything else).
struct NopayNetwork {
  static std::string forStart(const std::optional<std::string>& text);
};

struct NopayIpv6State {
  bool available = false;
  bool enabled = true;
  static NopayIpv6State fromJson(const NopayJson& map);
  bool operator==(const NopayIpv6State&) const = default;
};

struct NopayPairSwitchRef {
  std::string country;
  std::string entryCountry;
  std::string entryCountryName;
  bool home = false;
  static NopayPairSwitchRef fromJson(const NopayJson& map);
  bool operator==(const NopayPairSwitchRef&) const = default;
};

struct NopayRouteNode {
  std::optional<std::string> cid;
  std::string label;
  std::string country;
  std::string countryName;
  std::string cityName;
  std::optional<int64_t> rank;
  static NopayRouteNode fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const NopayRouteNode&) const = default;
};

struct NopayRoute {
  std::optional<NopayRouteNode> entry;
  std::optional<NopayRouteNode> exit;
  // An absent object gives the empty route.
  static NopayRoute fromJson(const std::optional<NopayJson>& object);
  bool operator==(const NopayRoute&) const = default;
};

struct CarryoverLocation {
  std::string role = "exit";
  std::string groupId;
  std::string cityId;
  std::optional<int64_t> packageId;
  std::string country;
  std::string countryName;
  std::string cityName;
  bool isEntry() const { return role == "entry"; }
  static CarryoverLocation fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const CarryoverLocation&) const = default;
};

struct CarryoverExitOnly {
  std::string groupId;
  std::string cityId;
  std::optional<int64_t> packageId;
  static CarryoverExitOnly fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const CarryoverExitOnly&) const = default;
};

struct CarryoverDirect {
  std::string country;
  bool on = false;
  static CarryoverDirect fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const CarryoverDirect&) const = default;
};

struct Carryover {
  std::string mode = "single";
  int64_t quantity = 1;
  std::vector<CarryoverLocation> locations;
  std::optional<CarryoverExitOnly> exitOnly;
  std::optional<CarryoverDirect> direct;

  static Carryover fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  // The first location whose role is "entry"; the first whose role is not.
  std::optional<CarryoverLocation> entry() const;
  std::optional<CarryoverLocation> exit() const;
  bool operator==(const Carryover&) const = default;
};

// An id key of a carry-over: a string as it is, a number's integer part, anything else "".
std::string nopayIdText(const NopayJson& map, std::string_view key);

struct TrialStatus {
  int64_t trialId = 0;
  NopayTrialState state = NopayTrialState::unknown;
  bool active = false;
  std::optional<NopayFlow> flow;
  std::optional<std::string> arm;
  std::optional<NopayMode> mode;
  int64_t sessionNo = 1;
  std::optional<NopayTime> serverNow;
  std::optional<NopayTime> startedAt;
  std::optional<NopayTime> connectedAt;
  std::optional<NopayTime> expiresAt;
  std::optional<int64_t> remainingS;
  int64_t allowedS = 0;
  int64_t usedS = 0;
  int64_t capS = 1800;
  bool paused = false;
  std::optional<NopayTime> pauseUntil;
  int64_t pauseUsedS = 0;
  std::optional<NopayRouteNode> entry;
  std::optional<NopayRouteNode> exit;
  std::optional<std::string> entryCountry;
  std::optional<std::string> directCountry;
  bool ruDirect = false;
  int64_t switchesLeft = 2;
  bool switchesUnlimited = false;
  bool linked = false;
  bool bonusGranted = false;
  bool bonusAvailable = false;
  std::optional<NopayEndReason> endReason;
  bool endedUnseen = false;
  bool leaseSynced = true;
  std::optional<Carryover> carryover;
  std::optional<NopayIpv6State> ipv6;
  std::optional<bool> hasActiveService;
  bool kept = false;
  std::optional<NopayPairSwitchRef> pairSwitch;

  static TrialStatus fromJson(const NopayJson& map);
  bool operator==(const TrialStatus&) const = default;
};

// What the confirm and extend answers share.
struct NopayDeadlineResult {
  TrialStatus status;
  std::optional<int64_t> deadlineMs;
  std::vector<int64_t> warnAtS{120, 60};

  std::optional<NopayTime> deadline() const;
  // Reads "warn_at_s", then the required "status", then "deadline_ms".
  static NopayDeadlineResult fromJson(const NopayJson& map);
};

}  // namespace quelvo

#pragma once
// The bodies the trial exchanges with its backend to start a trial and bring up, confirm,
// extend, switch and stop its route. Requests write their keys in a fixed order, optional keys
// only when set; answers are read in a fixed order, so the first failing key names the error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/models/door.h"
#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/nopay_offer.h"
#include "features/nopay/models/pick_plan.h"
#include "features/nopay/models/trial_status.h"

namespace quelvo {

// Device texts sent to the backend are cut to a number of UTF-8 bytes, never inside a
// character.
std::string nopayClipBytes(std::string_view text, std::size_t maxBytes);

// A fresh request id: a random version 4 UUID.
std::string nopayRequestId();

inline constexpr size_t kNopayMaxProbeReports = 8;

struct NopayOtherVpn {
  bool detected = false;
  std::optional<std::string> kind;  // written only when detected
  NopayOrderedJson toJson() const;
};

struct NopayStartRequest {
  std::string attemptId;
  std::string offerId;
  std::string platform = "linux";
  std::string osVersion;
  std::string appVersion;  // without the "+build" suffix (cut here if given)
  int64_t build = 0;
  std::string installChannel;
  std::string networkType = "unknown";
  std::string lang;
  std::string analyticsDeviceId;
  std::string apiVia;
  NopayOtherVpn otherVpn;
  std::optional<NopayFlow> flow;
  NopayPriceShown priceShown;
  std::optional<std::string> machineId;

  NopayOrderedJson toJson() const;
};

struct NopayCountryRef {
  std::string code;
  std::string name;
  std::string basis;
  std::optional<std::string> checkUrl;
  static NopayCountryRef fromJson(const NopayJson& map);
  bool operator==(const NopayCountryRef&) const = default;
};

struct NopayStart {
  std::optional<NopayCountryRef> country;
  std::optional<NopayCountryRef> directCountry;
  NopayPickBudgets pick;
  std::optional<TrialStatus> status;
  std::string contract;
  int64_t trialId = 0;
  std::string trialSecret;
  std::optional<NopayFlow> flow;
  std::optional<std::string> arm;
  std::optional<int64_t> minutes;
  std::optional<NopayTime> startExpiresAt;
  NopayDoorsScope doorsScope = NopayDoorsScope::nopay;
  std::vector<Door> doors;
  bool pairAvailable = false;
  bool prepare = false;
  std::vector<Candidate> singles;
  std::vector<EntryCandidate> entries;
  std::optional<std::string> pairReasonHint;

  static NopayStart fromJson(const NopayJson& map);
  bool contractSupported() const { return nopayContractSupported(contract); }
  bool apiOnlyViaDoor() const { return pairReasonHint == "api_only_via_door"; }
};

// What the server learns of one probe.
struct NopayProbeReport {
  std::string cid;
  bool ok = false;
  int64_t ms = 0;
  int64_t tries = 0;
  std::optional<std::string> err;
  NopayOrderedJson toJson() const;
  bool operator==(const NopayProbeReport&) const = default;
};

struct NopayConnectRequest {
  std::string requestId = nopayRequestId();
  NopayMode mode = NopayMode::single;
  std::optional<std::string> cid;       // single only
  std::optional<std::string> entryCid;  // pair only
  std::optional<int64_t> exitRank;      // pair only
  std::string keyId;
  std::string publicKey;
  int64_t n = 1;
  bool prepare = false;
  std::vector<NopayProbeReport> probe;  // the first eight are sent
  std::optional<NopayOrderedJson> quiz;
  std::optional<bool> localDirect;
  std::optional<std::string> networkType;
  std::optional<std::string> pairReason;
  // Sent as the "X-Quelvo-Kestrix-Port" header when not empty; never in the body.
  std::string kestrixPort;

  NopayOrderedJson toJson() const;
};

struct NopayConnect {
  std::optional<TrialStatus> status;
  std::string requestId;
  int64_t attemptNo = 1;
  NopayMode mode = NopayMode::single;
  bool prepared = false;
  NopayEnvelope envelope;
  int64_t leaseS = 90;
  NopayRoute route;
  bool ruDirect = false;
  std::optional<NopayIpv6State> ipv6;

  static NopayConnect fromJson(const NopayJson& map);
};

struct NopayConfirmRequest {
  std::string requestId;
  std::optional<int64_t> tunnelMs;
  NopayOrderedJson checks = NopayOrderedJson::object();
  NopayOrderedJson toJson() const;
};

struct NopayConfirm : NopayDeadlineResult {
  static NopayConfirm fromJson(const NopayJson& map);
};

struct NopayExtendRequest {
  std::string requestId = nopayRequestId();
  NopayOrderedJson toJson() const;  // "reason" is always "keep"
};

struct NopayExtend : NopayDeadlineResult {
  static NopayExtend fromJson(const NopayJson& map);
};

enum class NopaySwitchKind { exit, localDirect, ipv6, route };
enum class NopaySwitchReason { user, checkFailed };

template <>
struct NopayWire<NopaySwitchKind> {
  static constexpr std::array<std::pair<NopaySwitchKind, std::string_view>, 4> kNames{{
      {NopaySwitchKind::exit, "exit"},
      {NopaySwitchKind::localDirect, "local_direct"},
      {NopaySwitchKind::ipv6, "ipv6"},
      {NopaySwitchKind::route, "route"},
  }};
};
template <>
struct NopayWire<NopaySwitchReason> {
  static constexpr std::array<std::pair<NopaySwitchReason, std::string_view>, 2> kNames{{
      {NopaySwitchReason::user, "user"},
      {NopaySwitchReason::checkFailed, "check_failed"},
  }};
};

// "NopaySwitchKind.localDirect", "NopaySwitchReason.checkFailed".
std::string toString(NopaySwitchKind kind);
std::string toString(NopaySwitchReason reason);

struct NopaySwitchRequest {
  std::string requestId = nopayRequestId();
  NopaySwitchKind kind = NopaySwitchKind::exit;
  NopaySwitchReason reason = NopaySwitchReason::user;
  std::optional<std::string> cid;
  std::optional<int64_t> exitRank;
  std::optional<std::string> entryCid;
  std::optional<bool> localDirect;
  std::optional<bool> ipv6;
  std::optional<bool> pair;
  std::optional<std::string> keyId;
  std::optional<std::string> publicKey;

  NopayOrderedJson toJson() const;

  // Each sender sets its own keys.
  // The user picks another location while a single route runs (a freshly rotated key).
  static NopaySwitchRequest userSingle(std::string cid, std::string keyId, std::string publicKey);
  // The user picks another exit of the running pair route.
  static NopaySwitchRequest userExit(int64_t exitRank);
  // The picker replaces the exit after failed checks (the key of the pick).
  static NopaySwitchRequest checkFailedExit(int64_t exitRank, std::string keyId,
                                            std::string publicKey);
  // The user turns the pair route on: the first entry with an exit in the current exit's
  // country (any case) and the rank of its first such exit; neither when no entry has one.
  static NopaySwitchRequest pairOn(const std::vector<EntryCandidate>& entries,
                                   std::string_view exitCountry);
  static NopaySwitchRequest pairOff();
  static NopaySwitchRequest ipv6Toggle(bool on);
  static NopaySwitchRequest localDirectToggle(bool on);
};

struct NopaySwitchResult {
  NopayConnect connect;
  bool reconnectRequired = true;
  std::optional<std::string> from;
  std::optional<std::string> to;
  static NopaySwitchResult fromJson(const NopayJson& map);
};

// Read and not kept: a summary of wrong types reads as empty instead of failing.
struct NopayStopSummary {
  std::optional<int64_t> usedS;
  std::optional<bool> checksOk;
  std::optional<NopayMode> mode;
  static NopayStopSummary fromJson(const NopayJson& map);
};

struct NopayStopResult {
  TrialStatus status;
  static NopayStopResult fromJson(const NopayJson& map);
};

}  // namespace quelvo

/*
 * Reads a trial's status and the deadline answer that wraps it, down to route nodes, the
 * carry-over and the small records beside them. NopayDeadlineResult::fromJson calls
 * TrialStatus::fromJson, which passes each nested object to its own reader. Texts the client does
 * not know become `unknown` or stay empty, so a status from a server with newer values can still
 * be read. Route nodes and the carry-over can also be written back; the status itself is only read
 * here.
 */
#include "features/nopay/models/trial_status.h"

namespace quelvo {

NopayTrialState nopayTrialStateFromWire(const std::optional<std::string>& text) {
  // A missing state and an unrecognised one both read as `unknown`, unlike the end reason below.
  return nopayMatchWire<NopayTrialState>(text).value_or(NopayTrialState::unknown);
}

std::optional<NopayEndReason> nopayEndReasonFromWire(const std::optional<std::string>& text) {
  // No reason given stays none; only a text that is present but not recognised becomes `unknown`.
  if (!text) return std::nullopt;
  return nopayMatchWire<NopayEndReason>(text).value_or(NopayEndReason::unknown);
}

std::string NopayNetwork::forStart(const std::optional<std::string>& text) {
  // The match is exact, so "WiFi", an empty text and no text all give "unknown".
  if (text && (*text == "wifi" || *text == "cellular" || *text == "ethernet")) return *text;
  return "unknown";
}

NopayIpv6State NopayIpv6State::fromJson(const NopayJson& map) {
  // The values go in by position, and two swapped flags would still compile, so keep them in step
  // with the record. A missing "enabled" reads as true, a missing "available" as false.
  return {jBoolOr(map, "available", false), jBoolOr(map, "enabled", true)};
}

NopayPairSwitchRef NopayPairSwitchRef::fromJson(const NopayJson& map) {
  // Also by position: three texts in a row, where a swap would go unnoticed by the compiler.
  return {jString(map, "country").value_or(""), jString(map, "entry_country").value_or(""),
          jString(map, "entry_country_name").value_or(""), jBoolOr(map, "home", false)};
}

NopayRouteNode NopayRouteNode::fromJson(const NopayJson& map) {
  NopayRouteNode n;
  // The cid stays optional while the label becomes an empty text. Nothing is required, so a node
  // may name no place at all; NopayReturnWindow::actionable tests for that.
  n.cid = jString(map, "cid");
  n.label = jString(map, "label").value_or("");
  nopayReadPlace(n, map);
  n.rank = jInt(map, "rank");
  return n;
}

NopayOrderedJson NopayRouteNode::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["cid"] = nopayOrNull(cid);
  out["label"] = label;
  nopayWritePlace(*this, out);
  out["rank"] = nopayOrNull(rank);
  return out;
}

NopayRoute NopayRoute::fromJson(const std::optional<NopayJson>& object) {
  NopayRoute r;
  // No object gives a route with neither end, just like an object that holds neither "entry" nor
  // "exit".
  if (!object) return r;
  if (auto e = jObject(*object, "entry")) r.entry = NopayRouteNode::fromJson(*e);
  if (auto x = jObject(*object, "exit")) r.exit = NopayRouteNode::fromJson(*x);
  return r;
}

std::string nopayIdText(const NopayJson& map, std::string_view key) {
  const NopayJson& v = nopayMember(map, key);
  // Ids may arrive as text or as a number: "17" and 17 both give "17". Text is returned unchanged,
  // and a value that is neither gives an empty text.
  if (v.is_string()) return v.get<std::string>();
  if (auto n = nopayTruncated(v)) return std::to_string(*n);
  return {};
}

namespace {

// The ids a carry-over names its location by, for any record with the members groupId, cityId
// and packageId.
template <class Ids>
void nopayReadCarryoverIds(Ids& ids, const NopayJson& map) {
  ids.groupId = nopayIdText(map, "group_id");
  ids.cityId = nopayIdText(map, "city_id");
  ids.packageId = jInt(map, "package_id");
}

template <class Ids>
void nopayWriteCarryoverIds(const Ids& ids, NopayOrderedJson& out) {
  // Group and city ids always leave as text, even if they came as numbers; the package id stays a
  // number or null.
  out["group_id"] = ids.groupId;
  out["city_id"] = ids.cityId;
  out["package_id"] = nopayOrNull(ids.packageId);
}

}  // namespace

CarryoverLocation CarryoverLocation::fromJson(const NopayJson& map) {
  CarryoverLocation l;
  // A location without a role is taken as an exit, and the role is then written out explicitly.
  l.role = jString(map, "role").value_or("exit");
  nopayReadCarryoverIds(l, map);
  nopayReadPlace(l, map);
  return l;
}

NopayOrderedJson CarryoverLocation::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["role"] = role;
  nopayWriteCarryoverIds(*this, out);
  nopayWritePlace(*this, out);
  return out;
}

CarryoverExitOnly CarryoverExitOnly::fromJson(const NopayJson& map) {
  CarryoverExitOnly x;
  nopayReadCarryoverIds(x, map);
  return x;
}

NopayOrderedJson CarryoverExitOnly::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  nopayWriteCarryoverIds(*this, out);
  return out;
}

CarryoverDirect CarryoverDirect::fromJson(const NopayJson& map) {
  return {jString(map, "country").value_or(""), jBoolOr(map, "on", false)};
}

NopayOrderedJson CarryoverDirect::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["country"] = country;
  out["on"] = on;
  return out;
}

Carryover Carryover::fromJson(const NopayJson& map) {
  Carryover c;
  // With nothing sent, the carry-over is a single location in a quantity of one, with an empty
  // list of locations.
  c.mode = jString(map, "mode").value_or("single");
  c.quantity = jInt(map, "quantity").value_or(1);
  // The order sent is kept, because entry() and exit() return the first match.
  for (const auto& l : jObjects(map, "locations"))
    c.locations.push_back(CarryoverLocation::fromJson(l));
  if (auto e = jObject(map, "exit_only")) c.exitOnly = CarryoverExitOnly::fromJson(*e);
  if (auto d = jObject(map, "direct")) c.direct = CarryoverDirect::fromJson(*d);
  return c;
}

NopayOrderedJson Carryover::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["mode"] = mode;
  out["quantity"] = quantity;
  NopayOrderedJson list = NopayOrderedJson::array();
  for (const auto& l : locations) list.push_back(l.toJson());
  out["locations"] = std::move(list);
  // An absent part is written as null, while "locations" is always an array, empty if there are
  // none.
  out["exit_only"] = nopayRecordOrNull(exitOnly);
  out["direct"] = nopayRecordOrNull(direct);
  return out;
}

std::optional<CarryoverLocation> Carryover::entry() const {
  for (const auto& l : locations) {
    // For locations sent as exit A, entry B, exit C, this returns B, and exit() below returns A.
    if (l.isEntry()) return l;
  }
  return std::nullopt;
}

std::optional<CarryoverLocation> Carryover::exit() const {
  for (const auto& l : locations) {
    // Whatever is not an entry counts as an exit, so a role with an unfamiliar name lands here
    // rather than being lost.
    if (!l.isEntry()) return l;
  }
  return std::nullopt;
}

TrialStatus TrialStatus::fromJson(const NopayJson& map) {
  TrialStatus s;
  // 0 stands for a missing id. No member of the status is required, so even an empty object gives
  // a status: state `unknown`, not active.
  s.trialId = jInt(map, "trial_id").value_or(0);
  s.state = nopayTrialStateFromWire(jString(map, "state"));
  s.active = jBoolOr(map, "active", false);
  s.flow = nopayMatchWire<NopayFlow>(jString(map, "flow"));
  s.arm = jString(map, "arm");
  s.mode = nopayMatchWire<NopayMode>(jString(map, "mode"));
  s.sessionNo = jInt(map, "session_no").value_or(1);
  s.serverNow = jTime(map, "server_now");
  s.startedAt = jTime(map, "started_at");
  s.connectedAt = jTime(map, "connected_at");
  s.expiresAt = jTime(map, "expires_at");
  // Left empty when not sent, so that an unknown remainder is not mistaken for no time left; the
  // counters below read as 0 instead.
  s.remainingS = jInt(map, "remaining_s");
  s.allowedS = jInt(map, "allowed_s").value_or(0);
  s.usedS = jInt(map, "used_s").value_or(0);
  // Thirty minutes when the server names no cap.
  s.capS = jInt(map, "cap_s").value_or(1800);
  s.paused = jBoolOr(map, "paused", false);
  s.pauseUntil = jTime(map, "pause_until");
  s.pauseUsedS = jInt(map, "pause_used_s").value_or(0);
  if (auto e = jObject(map, "entry")) s.entry = NopayRouteNode::fromJson(*e);
  if (auto x = jObject(map, "exit")) s.exit = NopayRouteNode::fromJson(*x);
  s.entryCountry = jString(map, "entry_country");
  s.directCountry = jString(map, "direct_country");
  s.ruDirect = jBoolOr(map, "ru_direct", false);
  s.switchesLeft = jInt(map, "switches_left").value_or(2);
  s.switchesUnlimited = jBoolOr(map, "switches_unlimited", false);
  s.linked = jBoolOr(map, "linked", false);
  s.bonusGranted = jBoolOr(map, "bonus_granted", false);
  s.bonusAvailable = jBoolOr(map, "bonus_available", false);
  s.endReason = nopayEndReasonFromWire(jString(map, "end_reason"));
  s.endedUnseen = jBoolOr(map, "ended_unseen", false);
  // The one flag here that defaults to true: a server that does not mention the lease is taken to
  // have it in sync.
  s.leaseSynced = jBoolOr(map, "lease_synced", true);
  if (auto c = jObject(map, "carryover")) s.carryover = Carryover::fromJson(*c);
  if (auto v = jObject(map, "ipv6")) s.ipv6 = NopayIpv6State::fromJson(*v);
  // jBool rather than jBoolOr, to keep "not said" apart from a plain false.
  s.hasActiveService = jBool(map, "has_active_service");
  s.kept = jBoolOr(map, "kept", false);
  if (auto p = jObject(map, "pair_switch")) s.pairSwitch = NopayPairSwitchRef::fromJson(*p);
  return s;
}

std::optional<NopayTime> NopayDeadlineResult::deadline() const {
  // Beyond a few centuries an instant no longer fits the clocks it is compared and printed with.
  constexpr int64_t kNopayDeadlineLimitMs = 9'000'000'000'000;
  // The limit is about 285 years either side of the epoch. In nanoseconds that is 9e18, which
  // still fits a signed 64-bit count with its maximum near 9.22e18. A value exactly at the limit
  // passes; one beyond it reads as no deadline, though deadlineMs keeps the number.
  if (!deadlineMs || *deadlineMs > kNopayDeadlineLimitMs || *deadlineMs < -kNopayDeadlineLimitMs) {
    return std::nullopt;
  }
  return NopayTime(std::chrono::milliseconds(*deadlineMs));
}

NopayDeadlineResult NopayDeadlineResult::fromJson(const NopayJson& map) {
  NopayDeadlineResult r;
  auto warn = jInts(map, "warn_at_s");
  // A missing or empty list leaves the warning times the record starts with, so an empty list does
  // not switch the warnings off.
  if (!warn.empty()) r.warnAtS = std::move(warn);
  r.status = TrialStatus::fromJson(nopayObject(nopayMember(map, "status"), "status"));
  // Stored without a range check, which is left to deadline().
  r.deadlineMs = jInt(map, "deadline_ms");
  return r;
}

}  // namespace quelvo

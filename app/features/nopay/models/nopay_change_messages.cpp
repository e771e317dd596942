// The bodies of the calls that change a running trial: extend, switch and stop.
#include <glib.h>

#include <cctype>

#include "features/nopay/models/nopay_messages.h"
#include "localization/text_case.h"

namespace quelvo {

namespace {

bool changeMessagesSameCountry(std::string_view a, std::string_view b) {
  return lowerAscii(a) == lowerAscii(b);
}

std::string changeMessagesMemberName(std::string_view wire) {
  // Wire names are snake_case; member names are lowerCamel.
  std::string out;
  bool upper = false;
  for (char c : wire) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper ? static_cast<char>(g_ascii_toupper(c)) : c);
    upper = false;
  }
  return out;
}

}  // namespace

NopayOrderedJson NopayExtendRequest::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["request_id"] = requestId;
  out["reason"] = "keep";
  return out;
}

NopayExtend NopayExtend::fromJson(const NopayJson& map) {
  NopayExtend e;
  static_cast<NopayDeadlineResult&>(e) = NopayDeadlineResult::fromJson(map);
  return e;
}

std::string toString(NopaySwitchKind kind) {
  return "NopaySwitchKind." + changeMessagesMemberName(nopayWire(kind));
}

std::string toString(NopaySwitchReason reason) {
  return "NopaySwitchReason." + changeMessagesMemberName(nopayWire(reason));
}

NopayOrderedJson NopaySwitchRequest::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["request_id"] = requestId;
  out["kind"] = nopayWire(kind);
  out["reason"] = nopayWire(reason);
  if (cid) out["cid"] = *cid;
  if (exitRank) out["exit_rank"] = *exitRank;
  if (entryCid) out["entry_cid"] = *entryCid;
  if (localDirect) out["local_direct"] = *localDirect;
  if (ipv6) out["ipv6"] = *ipv6;
  if (pair) out["pair"] = *pair;
  if (keyId) out["key_id"] = *keyId;
  if (publicKey) out["public_key"] = *publicKey;
  return out;
}

NopaySwitchRequest NopaySwitchRequest::userSingle(std::string cid, std::string keyId,
                                                  std::string publicKey) {
  NopaySwitchRequest r;
  r.cid = std::move(cid);
  r.keyId = std::move(keyId);
  r.publicKey = std::move(publicKey);
  return r;
}

NopaySwitchRequest NopaySwitchRequest::userExit(int64_t exitRank) {
  NopaySwitchRequest r;
  r.exitRank = exitRank;
  return r;
}

NopaySwitchRequest NopaySwitchRequest::checkFailedExit(int64_t exitRank, std::string keyId,
                                                       std::string publicKey) {
  NopaySwitchRequest r;
  r.reason = NopaySwitchReason::checkFailed;
  r.exitRank = exitRank;
  r.keyId = std::move(keyId);
  r.publicKey = std::move(publicKey);
  return r;
}

NopaySwitchRequest NopaySwitchRequest::pairOn(const std::vector<EntryCandidate>& entries,
                                              std::string_view exitCountry) {
  NopaySwitchRequest r;
  r.kind = NopaySwitchKind::route;
  r.pair = true;
  for (const auto& entry : entries) {
    for (const auto& x : entry.exits) {
      if (changeMessagesSameCountry(x.country, exitCountry)) {
        r.entryCid = entry.cid;
        r.exitRank = x.rank;
        return r;
      }
    }
  }
  return r;
}

NopaySwitchRequest NopaySwitchRequest::pairOff() {
  NopaySwitchRequest r;
  r.kind = NopaySwitchKind::route;
  r.pair = false;
  return r;
}

NopaySwitchRequest NopaySwitchRequest::ipv6Toggle(bool on) {
  NopaySwitchRequest r;
  r.kind = NopaySwitchKind::ipv6;
  r.ipv6 = on;
  return r;
}

NopaySwitchRequest NopaySwitchRequest::localDirectToggle(bool on) {
  NopaySwitchRequest r;
  r.kind = NopaySwitchKind::localDirect;
  r.localDirect = on;
  return r;
}

NopaySwitchResult NopaySwitchResult::fromJson(const NopayJson& map) {
  const std::optional<NopayJson> changed = jObject(map, "changed");
  NopayConnect connect = NopayConnect::fromJson(map);
  const bool reconnect = jBoolOr(map, "reconnect_required", true);
  std::optional<std::string> from, to;
  if (changed) {
    from = jString(*changed, "from");
    to = jString(*changed, "to");
  }
  return NopaySwitchResult{std::move(connect), reconnect, std::move(from), std::move(to)};
}

NopayStopSummary NopayStopSummary::fromJson(const NopayJson& map) {
  return {jInt(map, "used_s"), jBool(map, "checks_ok"),
          nopayMatchWire<NopayMode>(jString(map, "mode"))};
}

NopayStopResult NopayStopResult::fromJson(const NopayJson& map) {
  if (auto summary = jObject(map, "summary")) (void)NopayStopSummary::fromJson(*summary);
  return {TrialStatus::fromJson(nopayObject(nopayMember(map, "status"), "status"))};
}

}  // namespace quelvo

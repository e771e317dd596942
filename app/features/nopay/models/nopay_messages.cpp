/*
 * Writes the start, connect and confirm requests as ordered JSON and reads their answers into
 * records. Device texts are clipped on writing, and the stored request stays unchanged. On
 * reading, nested objects go to their own record's fromJson, lenient members fall back to a
 * default, and a missing required member throws, so a caller gets a whole record or an exception.
 * The order of the reads decides which of several errors is reported, so moving a read that can
 * throw changes the message.
 */
#include "features/nopay/models/nopay_messages.h"

#include "foundation/uuid.h"

namespace quelvo {

namespace {

// Limits count bytes, not characters: 32 bytes hold 32 ASCII letters but only 16 Cyrillic ones. A
// longer text is shortened, not refused.
constexpr size_t kNopayPlatformBytes = 16;
constexpr size_t kNopayOsVersionBytes = 32;
constexpr size_t kNopayAppVersionBytes = 32;
constexpr size_t kNopayChannelBytes = 16;
constexpr size_t kNopayMachineIdBytes = 64;

// A member that is not an object reads as absent, while an empty object gives a reference with
// empty texts.
std::optional<NopayCountryRef> nopayCountryRefAt(const NopayJson& map, std::string_view key) {
  if (auto c = jObject(map, key)) return NopayCountryRef::fromJson(*c);
  return std::nullopt;
}

}  // namespace

std::string nopayClipBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[cut] is the first byte to be dropped, and it exists because the text is longer than
  // maxBytes. While it is a UTF-8 continuation byte (10xxxxxx) the cut lies inside a character, so
  // it moves back to that character's start. Bytes 61 D0 B1 with a limit of 2: B1 is a
  // continuation, D0 is not, so the cut ends at 1 and only 61 is kept.
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

std::string nopayRequestId() { return uuidV4(); }

NopayOrderedJson NopayOtherVpn::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["detected"] = detected;
  // The key is written in either case: a kind left over while `detected` is false goes out as
  // null.
  out["kind"] = detected && kind ? NopayOrderedJson(*kind) : NopayOrderedJson(nullptr);
  return out;
}

NopayOrderedJson NopayStartRequest::toJson() const {
  // "1.4.2+87" becomes "1.4.2". Without a plus, find gives npos and substr keeps the whole text.
  // Cutting before the clip keeps the suffix from using up the byte limit.
  const std::string version = appVersion.substr(0, appVersion.find('+'));
  NopayOrderedJson out = NopayOrderedJson::object();
  out["attempt_id"] = attemptId;
  out["offer_id"] = offerId;
  out["platform"] = nopayClipBytes(platform, kNopayPlatformBytes);
  out["os_version"] = nopayClipBytes(osVersion, kNopayOsVersionBytes);
  out["app_version"] = nopayClipBytes(version, kNopayAppVersionBytes);
  out["build"] = build;
  out["install_channel"] = nopayClipBytes(installChannel, kNopayChannelBytes);
  out["network_type"] = networkType;
  out["lang"] = lang;
  out["analytics_device_id"] = analyticsDeviceId;
  out["api_via"] = apiVia;
  out["other_vpn"] = otherVpn.toJson();
  // An unset flow leaves the key out, as does an unset machine id below; neither is sent as null.
  if (flow) out["flow"] = nopayWire(*flow);
  out["price_shown"] = priceShown.toJson();
  out["quiz"] = nullptr;
  if (machineId) out["machine_id"] = nopayClipBytes(*machineId, kNopayMachineIdBytes);
  return out;
}

NopayCountryRef NopayCountryRef::fromJson(const NopayJson& map) {
  // Filled by position, so the order must match the struct's members. The first three are all
  // strings, and a swap would still compile. Only checkUrl keeps absent apart from empty.
  return {jString(map, "code").value_or(""), jString(map, "name").value_or(""),
          jString(map, "basis").value_or(""), jString(map, "check_url")};
}

NopayStart NopayStart::fromJson(const NopayJson& map) {
  NopayStart s;
  s.country = nopayCountryRefAt(map, "country");
  s.directCountry = nopayCountryRefAt(map, "direct_country");
  // The parsed hint is dropped, but an exception raised while reading it would still fail the
  // whole start.
  if (auto hint = jObject(map, "price_hint")) (void)PriceHint::fromJson(*hint);
  if (auto pick = jObject(map, "pick")) s.pick = NopayPickBudgets::fromJson(*pick);
  // Only copied here and parsed last, so a bad trial_id or trial_secret is reported ahead of an
  // error inside the status.
  const std::optional<NopayJson> status = jObject(map, "status");
  s.contract = jString(map, "contract").value_or("");
  s.trialId = jReqInt(map, "trial_id");
  s.trialSecret = jReqString(map, "trial_secret");
  // An unknown flow name reads as absent instead of failing the start.
  s.flow = nopayMatchWire<NopayFlow>(jString(map, "flow"));
  s.arm = jString(map, "arm");
  (void)jString(map, "audience");
  s.minutes = jInt(map, "minutes");
  (void)jTime(map, "server_now");
  s.startExpiresAt = jTime(map, "start_expires_at");
  s.doorsScope = nopayDoorsScopeFromWire(jString(map, "doors_scope"));
  // Items that are not objects are skipped, but nothing here catches an exception from an item's
  // own reader, so one would end the whole start. The same holds for singles and entries.
  for (const auto& d : jObjects(map, "doors")) s.doors.push_back(Door::fromJson(d));
  s.pairAvailable = jBoolOr(map, "pair_available", false);
  s.prepare = jBoolOr(map, "prepare", false);
  for (const auto& c : jObjects(map, "singles")) s.singles.push_back(Candidate::fromJson(c));
  for (const auto& e : jObjects(map, "entries")) s.entries.push_back(EntryCandidate::fromJson(e));
  s.pairReasonHint = jString(map, "pair_reason_hint");
  if (status) s.status = TrialStatus::fromJson(*status);
  return s;
}

NopayOrderedJson NopayProbeReport::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["cid"] = cid;
  out["ok"] = ok;
  out["ms"] = ms;
  out["tries"] = tries;
  out["err"] = nopayOrNull(err);
  return out;
}

NopayOrderedJson NopayConnectRequest::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["request_id"] = requestId;
  out["mode"] = nopayWire(mode);
  // The mode decides which route keys go out, so values left from the other mode stay behind: in
  // pair mode a set cid is not written. A key missing for the chosen mode is left out without an
  // error.
  if (mode == NopayMode::single && cid) out["cid"] = *cid;
  if (mode == NopayMode::pair && entryCid) out["entry_cid"] = *entryCid;
  if (mode == NopayMode::pair && exitRank) out["exit_rank"] = *exitRank;
  out["key_id"] = keyId;
  out["public_key"] = publicKey;
  out["n"] = n;
  out["prepare"] = prepare;
  // With no reports the key is absent, not an empty array. With ten, indexes 0 to 7 are sent, so
  // the caller's order decides which are lost.
  if (!probe.empty()) {
    NopayOrderedJson list = NopayOrderedJson::array();
    for (size_t i = 0; i < probe.size() && i < kNopayMaxProbeReports; ++i) {
      list.push_back(probe[i].toJson());
    }
    out["probe"] = std::move(list);
  }
  if (quiz) out["quiz"] = *quiz;
  if (localDirect) out["local_direct"] = *localDirect;
  if (networkType) out["network_type"] = *networkType;
  if (pairReason) out["pair_reason"] = *pairReason;
  return out;
}

NopayConnect NopayConnect::fromJson(const NopayJson& map) {
  // Taken first but parsed after the envelope and the route, so a missing request_id or envelope
  // is the error reported, not a fault in the status.
  const std::optional<NopayJson> status = jObject(map, "status");
  std::string requestId = jReqString(map, "request_id");
  const int64_t attemptNo = jInt(map, "attempt_no").value_or(1);
  // An empty optional compares unequal to "pair", so a missing, mistyped or unknown mode reads as
  // single.
  const NopayMode mode = jString(map, "mode") == "pair" ? NopayMode::pair : NopayMode::single;
  const bool prepared = jBoolOr(map, "prepared", false);
  // An absent envelope becomes null and fails as "envelope: object expected"; an object lacking
  // one of its texts fails as "envelope: payload and signature".
  NopayEnvelope envelope =
      NopayEnvelope::fromJson(nopayObject(nopayMember(map, "envelope"), "envelope"));
  // 90 stands in only for a missing or non-numeric value; a zero or negative lease is passed on as
  // received.
  const int64_t leaseS = jInt(map, "lease_s").value_or(90);
  (void)jTime(map, "profile_expires_at");
  NopayRoute route = NopayRoute::fromJson(jObject(map, "route"));
  const bool ruDirect = jBoolOr(map, "ru_direct", false);
  (void)jString(map, "direct_country");
  std::optional<TrialStatus> parsedStatus;
  if (status) parsedStatus = TrialStatus::fromJson(*status);
  (void)jInt(map, "server_ms");
  std::optional<NopayIpv6State> ipv6;
  if (auto v = jObject(map, "ipv6")) ipv6 = NopayIpv6State::fromJson(*v);
  // NopayEnvelope has no default constructor, so the record cannot be created empty and filled
  // like NopayStart. The values wait in locals and are listed here in member order.
  return NopayConnect{std::move(parsedStatus),
                      std::move(requestId),
                      attemptNo,
                      mode,
                      prepared,
                      std::move(envelope),
                      leaseS,
                      std::move(route),
                      ruDirect,
                      ipv6};
}

NopayOrderedJson NopayConfirmRequest::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["request_id"] = requestId;
  if (tunnelMs) out["tunnel_ms"] = *tunnelMs;
  // `checks` is open to callers, so anything but an object, null included, is replaced by {} to
  // keep the key's type fixed.
  out["checks"] = checks.is_object() ? checks : NopayOrderedJson::object();
  return out;
}

NopayConfirm NopayConfirm::fromJson(const NopayJson& map) {
  NopayConfirm c;
  // The qualified call matters: plain fromJson would name this function and recurse. Assigning
  // through the base reference fills the inherited part, which is all that NopayConfirm holds.
  static_cast<NopayDeadlineResult&>(c) = NopayDeadlineResult::fromJson(map);
  return c;
}

}  // namespace quelvo

// Allocation: the saved route (or the one just chosen) becomes a free session bound to the
// daemon's device key, whose signed profile is checked against the route, rate and policy.
#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/free_vpn/free_vpn_connection_state.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo {

namespace {

using json = nlohmann::json;
using FreeResult = FreeAllocationResult;

constexpr Logger kFreeAllocationLog("FREE");

// Scope current, signed in, and the caller still wants the work.
struct FreeAllocationOwner {
  // Captured once when the work starts, so a later change of account makes holds() false for the
  // rest of it.
  AccountRequestScope scope;
  // May be empty, which means the caller sets no condition of its own.
  FreeVpnConnection::IsCurrent caller;
  bool holds() const { return scope.isCurrent() && MyAPI::auth() && (!caller || caller()); }
  // Copies the whole owner into the closure, so the test stays valid even if a request outlives
  // the frame that made it.
  OwnerTest test() const {
    return [self = *this]() -> std::optional<bool> { return self.holds(); };
  }
  FreeVpnConnection::IsCurrent predicate() const {
    return [self = *this] { return self.holds(); };
  }
};

// A failure has an error and no service. An empty result, with neither, is what the allocation
// returns when the work is no longer wanted, and callers must tell the two apart.
FreeResult freeAllocationFailure(std::string reason) {
  return FreeResult{FreeVpnError{std::move(reason), {}, {}}, std::nullopt};
}
FreeResult freeAllocationFailure(FreeVpnError error) {
  return FreeResult{std::move(error), std::nullopt};
}

// The engine names a free session by prefix and id, so the bare id from the backend has to be
// prefixed before the comparison.
bool freeEngineRuns(const std::string& sessionId) {
  return MyVPN::state().activeServiceId ==
         std::optional<std::string>(std::string(kFreeServicePrefix) + sessionId);
}

// A session just created that cannot be used gives its seat back, unless the engine runs it.
Task<void> freeDropNewSession(FreeAllocationOwner owner, std::string sessionId) {
  if (!owner.holds() || freeEngineRuns(sessionId)) co_return;
  Task<DataOrFailure<json>> deleting =
      FreeVpnApi::freeVpnRequest("session", owner.scope, owner.test(),
                                 {.method = "DELETE", .body = json{{"session_id", sessionId}}});
  // The answer is ignored: the caller already has a failure to report, and a failed delete does
  // not change it.
  co_await deleting;
}

// Null is not a list, so a saved configuration without split_rules is refused, while an empty list
// passes.
bool freeAllObjects(const json& list) {
  if (!list.is_array()) return false;
  for (const auto& e : list) {
    if (!e.is_object()) return false;
  }
  return true;
}

}  // namespace

// Reads the saved configuration and the capabilities, checks them, picks the split rules and the
// route, then hands over to _allocate. Ownership is tested again after the waits, and a lost owner
// ends in an empty result without an error.
Task<FreeAllocationResult> FreeVpnConnection::allocateSavedDetailed(IsCurrent isCurrent) {
  freeSetLastError(std::nullopt);
  // Spent before the first cancel check, so a takeover request covers a single attempt, even one
  // cancelled straight away.
  const bool takeover = _consumeTakeover();
  if (isCurrent && !isCurrent()) co_return FreeResult{};
  const auto failed = [](FreeResult r) {
    freeSetLastError(r.error);
    return r;
  };
  if (!MyAPI::auth()) co_return failed(freeAllocationFailure("free_sign_in_required"));
  const FreeAllocationOwner owner{MyAPI::captureAccountRequestScope(), isCurrent};
  auto reading = FreeVpnApi::freeVpnRequest("config", owner.scope, owner.test());
  auto asking = FreeVpnApi::freeVpnRequest("capabilities", owner.scope, owner.test());
  const auto config = co_await reading;
  const auto capabilities = co_await asking;
  if (!owner.holds()) co_return FreeResult{};
  // Both answers are in by now; when both failed, the configuration's error is the one reported.
  if (!config.isSuccess()) co_return failed(freeAllocationFailure(FreeVpnApi::freeErrorOf(config)));
  const json saved = config.value() ? *config.value() : json();
  if (!saved.is_object() || saved.empty())
    co_return failed(freeAllocationFailure("free_validation"));
  if (!capabilities.isSuccess())
    co_return failed(freeAllocationFailure(FreeVpnApi::freeErrorOf(capabilities)));
  // A capabilities answer that does not parse is an unavailable tariff.
  auto parsed = FreeVpnCapabilities::fromJson(*capabilities.value());
  if (!parsed) co_return failed(freeAllocationFailure("free_unavailable"));
  if (!parsed->ready()) {
    co_return failed(freeAllocationFailure(
        parsed->blockedReason.empty() ? std::string("free_unavailable") : parsed->blockedReason));
  }
  // Noted only once the tariff is ready, but before the route is checked, so the snapshot can hold
  // a configuration that this attempt then refuses.
  freeNoteSnapshot(*parsed, saved);
  const auto route = routeOf(saved.value("city_ids", json()));
  if (!route) co_return failed(freeAllocationFailure("free_validation"));
  const json& country =
      saved.contains("domestic_country_code") ? saved["domestic_country_code"] : json();
  const auto policy = parsed->policyFor(
      country.is_string() ? std::optional<std::string>(country.get<std::string>()) : std::nullopt);
  if (!policy) co_return failed(freeAllocationFailure("free_domestic_policy_missing"));
  const json rules = saved.value("split_rules", json());
  if (!freeAllObjects(rules)) co_return failed(freeAllocationFailure("free_validation"));

  Task<Prefs*> opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!owner.holds()) co_return FreeResult{};
  SplitRules send;
  const std::string who = freeOwnerNow();
  // Rules kept on this device replace the server's only when the account's split tunnelling is set
  // to this device alone.
  if (prefs && isSplitTunnelPerDeviceOnly(*prefs, who)) {
    if (auto local = readLocalFreeSplitRules(*prefs, who)) {
      for (const auto& r : *local) send.push_back(json::parse(r.dump()));
    }
  }
  // Covers no prefs, no local rules and an empty local list alike: the rules saved on the server
  // are sent.
  if (send.empty()) send.assign(rules.begin(), rules.end());
  // The override is consumed this late so that a failure further up leaves it for the next
  // attempt. With [7] saved and an override of [3, 7] leaving at 7, the pair is used; an override
  // for another exit is dropped.
  const CityIds chosen = _consumeRouteOverride(*route).value_or(*route);
  // Zero stands for no known limit, and validProfile then skips the rate comparison.
  const int64_t rate = parsed->limits ? parsed->limits->rateMbps : 0;
  Task<FreeResult> allocating =
      _allocate(chosen, *policy, std::move(send), owner.predicate(), takeover, rate);
  FreeResult result = co_await allocating;
  // _allocate only returns its error, so it is recorded here, where lastError() can find it.
  if (result.error) freeSetLastError(result.error);
  co_return result;
}

// Gets the daemon's public key, decides between refreshing and creating a session, sends the
// request, then verifies the signed profile before building a service from it.
Task<FreeAllocationResult> FreeVpnConnection::_allocate(CityIds cityIds, FreeDomesticPolicy policy,
                                                        SplitRules splitRules, IsCurrent isCurrent,
                                                        bool takeover,
                                                        std::optional<int64_t> expectedRateMbps) {
  if (isCurrent && !isCurrent()) co_return FreeResult{};
  if (!MyAPI::auth()) co_return freeAllocationFailure("free_sign_in_required");
  // The scope is captured anew, but the predicate passed by allocateSavedDetailed carries the
  // earlier scope too, so both have to hold.
  const FreeAllocationOwner owner{MyAPI::captureAccountRequestScope(), isCurrent};

  Task<bool> syncing = MyAPI::syncLinuxDaemonSession(true);
  const bool synced = co_await syncing;
  if (!synced) {
    // If the owner changed during the wait, the daemon is not blamed and the result stays empty.
    co_return owner.holds() ? freeAllocationFailure("linux_daemon_not_running") : FreeResult{};
  }
  if (!owner.holds()) co_return FreeResult{};
  Task<DaemonReply> asking = MyVPN::callDaemon(
      "kestrix.device_identity",
      nlohmann::ordered_json{
          {"source", "app"},
          {"client_capabilities", nlohmann::ordered_json::array({"free_vpn_v1"})}});
  const DaemonReply identity = co_await asking;
  if (!owner.holds()) co_return FreeResult{};
  // The reply is never logged: it names the device's key.
  if (!identity.ok() || !validPublicIdentity(identity.data()))
    co_return freeAllocationFailure("linux_daemon_not_running");
  const std::string keyId = identity.data()["key_id"].get<std::string>();
  const std::string publicKey = identity.data()["public_key"].get<std::string>();
  const json rules(splitRules);

  // A takeover skips the status request and goes straight to a new session, since the point is to
  // replace whatever is running.
  FreeAllocationDecision decision{"session", std::nullopt};
  if (!takeover) {
    Task<DataOrFailure<json>> statusing =
        FreeVpnApi::freeVpnRequest("status", owner.scope, owner.test());
    const auto status = co_await statusing;
    if (!owner.holds()) co_return FreeResult{};
    if (!status.isSuccess()) co_return freeAllocationFailure(FreeVpnApi::freeErrorOf(status));
    decision = allocationDecision(*status.value(), cityIds, policy.countryCode, rules,
                                  scheduler().wallNow());
  }
  if (!owner.holds()) co_return FreeResult{};
  // The status was unclear, so nothing is sent and no existing session is touched.
  if (decision.action == "busy") co_return freeAllocationFailure("free_unavailable");

  // Kept apart from the body actually sent, because a refused refresh falls back to it below.
  json newSessionBody = {{"city_ids", cityIds},
                         {"domestic_country_code", policy.countryCode},
                         {"key_id", keyId},
                         {"public_key", publicKey},
                         {"split_rules", rules}};
  json body = newSessionBody;
  if (decision.action == "refresh") {
    // A refresh names no cities or rules: allocationDecision chose it only after finding them
    // equal to the session's own.
    body = {{"session_id", *decision.sessionId}, {"key_id", keyId}, {"public_key", publicKey}};
  } else if (takeover) {
    body["takeover"] = true;
  }
  Task<DataOrFailure<json>> sending =
      FreeVpnApi::freeVpnRequest(decision.action, owner.scope, owner.test(), {.body = body});
  auto answer = co_await sending;
  if (!owner.holds()) co_return FreeResult{};
  bool newSession = decision.action == "session";
  if (!answer.isSuccess()) {
    // Only a refresh answered with kFreeUnavailable is tried again as a new session. Other errors,
    // and a refused new session, are final.
    if (newSession || FreeVpnApi::freeErrorOf(answer).reason != kFreeUnavailable)
      co_return freeAllocationFailure(FreeVpnApi::freeErrorOf(answer));
    kFreeAllocationLog.info("free session refresh unavailable; asking for a new session");
    Task<DataOrFailure<json>> again =
        FreeVpnApi::freeVpnRequest("session", owner.scope, owner.test(), {.body = newSessionBody});
    answer = co_await again;
    if (!owner.holds()) co_return FreeResult{};
    // From here the session counts as created by this call: its id need not match the old one, and
    // it is given back if its profile fails.
    newSession = true;
    if (!answer.isSuccess()) co_return freeAllocationFailure(FreeVpnApi::freeErrorOf(answer));
  }

  const json data = answer.value() ? *answer.value() : json();
  const json session = data.is_object() ? data.value("session", json()) : json();
  const json profile = data.is_object() ? data.value("profile", json()) : json();
  const json id = session.is_object() ? session.value("session_id", json()) : json();
  if (!session.is_object() || !profile.is_object() || !id.is_string() ||
      !isFreeSessionUuid(id.get<std::string>()))
    co_return freeAllocationFailure("free_unavailable");
  const std::string sessionId = id.get<std::string>();
  // A refresh must answer for the session it named; another id would bind the profile to the wrong
  // one.
  if (!newSession && sessionId != decision.sessionId)
    co_return freeAllocationFailure("free_unavailable");

  // This same text is verified and later stored in the service. Dumping the profile a second time
  // or editing it in between would break that link.
  const std::string envelopeText = profile.dump();
  const auto verified = KestrixVPNProtocol::verifyEnvelope(envelopeText);
  if (!verified) {
    kFreeAllocationLog.warn("free profile refused: {}", verified.error().message);
    // A refreshed session is left alone, as it existed before this call.
    if (newSession) co_await freeDropNewSession(owner, sessionId);
    co_return freeAllocationFailure("free_unavailable");
  }
  if (!owner.holds()) co_return FreeResult{};
  // The server may grant other cities than requested, so the profile is checked against the
  // resolved route rather than the request.
  const CityIds allocated = resolveAllocatedCityIds(session, *verified, cityIds);
  if (validProfile(*verified, sessionId, policy, allocated, expectedRateMbps)) {
    if (allocated != cityIds) _noteAllocatedCities(session, allocated);
    co_return FreeResult{std::nullopt, freeService(sessionId, policy, envelopeText)};
  }
  // The signature held, but the route, rate or policy did not match, so the new seat is returned.
  if (newSession) co_await freeDropNewSession(owner, sessionId);
  co_return freeAllocationFailure("free_domestic_profile_mismatch");
}

}  // namespace quelvo

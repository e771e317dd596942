// The saved free route on the backend, releasing the running free session, and the free connect
// a page runs: save, allocate, stop whatever tunnel runs, start the free service.
#include <memory>
#include <nlohmann/json.hpp>

#include "services/free_vpn/free_vpn_connection.h"
#include "services/free_vpn/free_vpn_connection_state.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo {

namespace {

using json = nlohmann::json;

// Set while a connect or a release runs; cleared on every way out.
class FreeOperationFlag {
 public:
  FreeOperationFlag() { freeSetOperationInFlight(true); }
  // Clears the flag whatever it was before, so two of these must not overlap; connectDetailed and
  // release test operationInFlight() before creating one.
  ~FreeOperationFlag() { freeSetOperationInFlight(false); }
  FreeOperationFlag(const FreeOperationFlag&) = delete;
  FreeOperationFlag& operator=(const FreeOperationFlag&) = delete;
};

FreeSaveResult freeSaveSuperseded() {
  return FreeSaveResult{FreeVpnError{"account_superseded", {}, {}}, std::nullopt};
}

FreeConnectOutcome freeNotConnected() { return {}; }
FreeConnectOutcome freeConnectFailure(std::string reason) {
  return FreeConnectOutcome{false, FreeVpnError{std::move(reason), {}, {}}, std::nullopt};
}

int64_t freeEngineCounter() { return MyVPN::state()._intentRevision; }

// The engine's operation number this free operation last moved it to.
struct FreeEngineTurn {
  AccountRequestScope scope;
  // Shared, so the copies of a turn held by the test lambdas see the number advanced() moves on
  // instead of comparing with the old one.
  std::shared_ptr<int64_t> counter = std::make_shared<int64_t>(freeEngineCounter());
  bool holds() const {
    return scope.isCurrent() && MyAPI::auth() && freeEngineCounter() == *counter;
  }
  // The engine's own action began: the counter moved by exactly one.
  bool advanced() const {
    // With the counter at 7, an engine now at 8 is this operation's own step, and 8 becomes the
    // number to hold. At 9 something else stepped in too, and at 7 nothing began; both answer
    // false and keep 7.
    if (freeEngineCounter() != *counter + 1) return false;
    *counter = freeEngineCounter();
    return true;
  }
};

}  // namespace

// A per-device save ends with an empty result, so connectDetailed goes on with its own policy. The
// backend path asks holds() again after its awaits, since the account can change while the
// coroutine is suspended.
Task<FreeSaveResult> FreeVpnConnection::_save(CityIds cityIds, FreeDomesticPolicy policy,
                                              SplitRules splitRules, AccountRequestScope scope,
                                              IsCurrent isCurrent) {
  const auto holds = [scope, isCurrent] {
    return scope.isCurrent() && MyAPI::auth() && (!isCurrent || isCurrent());
  };
  if (!scope.isCurrent() || (isCurrent && !isCurrent())) co_return freeSaveSuperseded();
  Task<Prefs*> opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  const std::string owner = freeOwnerNow();
  if (prefs && isSplitTunnelPerDeviceOnly(*prefs, owner)) {
    // Per device only: the rules stay on this device and the backend hears nothing.
    std::vector<RecordJson> local;
    for (const auto& r : splitRules) local.push_back(RecordJson::parse(r.dump()));
    Task<bool> writing = writeLocalFreeSplitRules(*prefs, owner, local);
    co_await writing;
    co_return FreeSaveResult{};
  }
  if (!holds()) co_return freeSaveSuperseded();
  // A pending revision wins over the last saved one and is used up before the request, so the next
  // save does not send it again. Pending r7 over saved r5 sends base_revision=r7; a pending empty
  // text sends none and does not fall back to r5.
  std::optional<std::string> base = pendingBaseRevision();
  if (!base) base = freeLastSavedRevisionForOwner();
  pendingBaseRevision().reset();
  QueryParameters query;
  if (base && !base->empty()) query.emplace_back("base_revision", *base);
  const json body = {{"city_ids", cityIds},
                     {"domestic_country_code", policy.countryCode},
                     {"split_rules", json(splitRules)}};
  const OwnerTest test = [holds]() -> std::optional<bool> { return holds(); };
  Task<DataOrFailure<json>> saving = FreeVpnApi::freeVpnRequest(
      "config", scope, test, {.method = "PUT", .query = std::move(query), .body = body});
  const auto answer = co_await saving;
  if (!holds()) co_return freeSaveSuperseded();
  if (answer.isSuccess()) {
    const json data = answer.value() ? *answer.value() : json::object();
    _noteSaved(data, cityIds);
    co_return FreeSaveResult{std::nullopt, serverDomesticPolicy(data, policy.countryCode)};
  }
  FreeVpnError error = FreeVpnApi::freeErrorOf(answer);
  // Without this the next save could take its base from the same note again.
  if (error.reason == "free_config_changed") freeDropLastSaved();
  co_return FreeSaveResult{std::move(error), std::nullopt};
}

Task<bool> FreeVpnConnection::saveConfiguration(CityIds cityIds, FreeDomesticPolicy policy,
                                                SplitRules splitRules, AccountRequestScope scope,
                                                IsCurrent isCurrent) {
  Task<FreeSaveResult> saving =
      _save(std::move(cityIds), std::move(policy), std::move(splitRules), scope, isCurrent);
  const FreeSaveResult result = co_await saving;
  co_return !result.error && (!isCurrent || isCurrent());
}

// Rebuilds the backend's profile under the field names given to fromJson(), with null for a
// missing value. A profile naming FR when DE was asked for gives none, and connectDetailed then
// keeps the caller's policy; one naming no country is taken as the asked one.
std::optional<FreeDomesticPolicy> FreeVpnConnection::serverDomesticPolicy(
    const json& data, const std::string& countryCode) {
  if (!data.is_object() || !data.contains("domestic_profile")) return std::nullopt;
  const json& profile = data["domestic_profile"];
  if (!profile.is_object()) return std::nullopt;
  if (const auto it = profile.find("country_code");
      it != profile.end() && it->is_string() && it->get<std::string>() != countryCode)
    return std::nullopt;
  RecordJson record = RecordJson::object();
  record["version"] = RecordJson::parse(profile.value("rules_version", json()).dump());
  record["country_code"] = countryCode;
  record["direct_domains"] = RecordJson::parse(profile.value("domains", json()).dump());
  return FreeDomesticPolicy::fromJson(record);
}

Task<bool> FreeVpnConnection::deleteConfiguration(AccountRequestScope scope, IsCurrent isCurrent) {
  // The engine's number is not part of this test, because the release below moves it.
  const auto holds = [scope, isCurrent] {
    return scope.isCurrent() && MyAPI::auth() && (!isCurrent || isCurrent());
  };
  if (!holds()) co_return false;
  freeClearSnapshot();
  const auto active = MyVPN::state().activeServiceId;
  if (active && active->starts_with(kFreeServicePrefix)) {
    // A release that declined or failed still lets the deletion run; only a lost account or caller
    // ends it here.
    Task<bool> releasing = release();
    co_await releasing;
    if (!holds()) co_return false;
  }
  const OwnerTest test = [holds]() -> std::optional<bool> { return holds(); };
  Task<DataOrFailure<json>> deleting =
      FreeVpnApi::freeVpnRequest("config", scope, test, {.method = "DELETE"});
  const auto answer = co_await deleting;
  co_return holds() && answer.isSuccess();
}

// Stops the free tunnel first and deletes its session on the backend only afterwards, so a failed
// stop leaves the session alone.
Task<bool> FreeVpnConnection::release() {
  if (operationInFlight()) co_return false;
  const auto id = MyVPN::state().activeServiceId;
  if (!id || !isFreeSessionId(*id)) co_return false;
  const FreeEngineTurn turn{MyAPI::captureAccountRequestScope()};
  const TunnelTest test = [turn, id]() -> std::optional<bool> {
    return turn.holds() && MyVPN::state().activeServiceId == id;
  };
  if (!*test()) co_return false;
  ConditionalStop stop = MyVPN::captureCurrentConditionalStop(test, *id);
  FreeOperationFlag flag;
  Task<bool> stopping = stop();
  // Has to be read between the call and the await: stop() is expected to move the engine's number
  // by one as it is called, and during the await other operations could move it too.
  if (!turn.advanced()) co_return false;
  const bool stopped = co_await stopping;
  if (!stopped || !turn.scope.isCurrent()) co_return false;
  const AccountRequestScope scope = turn.scope;
  // Only the account counts from here: an engine operation begun meanwhile does not keep the old
  // session from being released.
  const OwnerTest scopeOnly = [scope]() -> std::optional<bool> { return scope.isCurrent(); };
  Task<DataOrFailure<json>> releasing = FreeVpnApi::freeVpnRequest(
      "session", scope, scopeOnly,
      {.method = "DELETE", .body = json{{"session_id", id->substr(kFreeServicePrefix.size())}}});
  const auto answer = co_await releasing;
  co_return scope.isCurrent() && answer.isSuccess();
}

Task<bool> FreeVpnConnection::connectAllocated(ActiveService service, ApplyAttemptPtr attempt) {
  return MyVPN::connectService(std::move(service), {.protocol = VPNProtocolType::quelvoKestrix,
                                                    .userInitiated = true,
                                                    .configurationApply = std::move(attempt),
                                                    .freeAllocationPrepared = true});
}

Task<FreeConnectOutcome> FreeVpnConnection::connectDetailed(CityIds cityIds,
                                                            FreeDomesticPolicy policy,
                                                            SplitRules splitRules,
                                                            FreeConnectOptions options) {
  if (operationInFlight()) co_return freeNotConnected();
  // An empty list or a pair such as 12, 12 fails here, before anything is sent or stopped; 12, 40
  // passes.
  if (!routeOf(json(cityIds))) co_return freeConnectFailure("free_validation");
  const FreeEngineTurn turn{MyAPI::captureAccountRequestScope()};
  const IsCurrent holds = [turn] { return turn.holds(); };
  const TunnelTest tunnelTest = [turn]() -> std::optional<bool> { return turn.holds(); };
  const auto stopId = MyVPN::state().activeServiceId;
  std::optional<ConditionalStop> stop;
  // Captured before saving and allocating, so the stop stays bound to the service active when the
  // connect began. With none active, stop stays empty.
  if (stopId) stop = MyVPN::captureCurrentConditionalStop(tunnelTest, *stopId);
  if (!holds()) co_return freeNotConnected();
  if (freeOwnerNow().empty()) co_return freeConnectFailure("free_sign_in_required");
  // Held until the coroutine ends, so release() and a second connect are turned away while this
  // one waits.
  FreeOperationFlag flag;

  FreeSaveResult saved;
  if (options.persist) {
    Task<FreeSaveResult> saving = _save(cityIds, policy, splitRules, turn.scope, holds);
    saved = co_await saving;
  }
  // Asked before the error is looked at, so an account_superseded from _save on a lost turn ends
  // silently.
  if (!holds()) co_return freeNotConnected();
  if (saved.error) co_return FreeConnectOutcome{false, saved.error, std::nullopt};

  Task<FreeAllocationResult> allocating =
      _allocate(cityIds, saved.policy.value_or(policy), splitRules, holds, options.takeover);
  const FreeAllocationResult allocation = co_await allocating;
  if (!holds()) co_return freeNotConnected();
  if (!allocation.service) {
    co_return FreeConnectOutcome{
        false, allocation.error.value_or(FreeVpnError{"free_unavailable", {}, {}}), std::nullopt};
  }

  Task<TunnelStatus> reading = MyVPN::status({.isCurrent = tunnelTest, .preserveUnknown = true});
  const TunnelStatus before = co_await reading;
  if (!holds()) co_return freeNotConnected();
  if (before != TunnelStatus::disconnected) {
    // A tunnel that is not disconnected may be stopped only through the stop captured at the
    // start. If no service was active then, or another one is now, the connect ends unconfirmed
    // and leaves that tunnel alone.
    if (!stop || MyVPN::state().activeServiceId != stopId)
      co_return freeConnectFailure("free_connect_unconfirmed");
    Task<bool> stopping = (*stop)();
    if (!turn.advanced()) co_return freeNotConnected();
    const bool stopped = co_await stopping;
    if (!stopped) co_return freeConnectFailure("free_connect_unconfirmed");
    if (!holds()) co_return freeNotConnected();
  }
  if (!holds()) co_return freeNotConnected();

  const AccountRequestScope scope = turn.scope;
  // The attempt is tied to the account alone: turn.holds() is false from the moment the connect
  // moves the engine's number until advanced() takes it over.
  const ApplyAttemptPtr attempt = MyVPN::beginOwnedConfigurationApply(
      [scope]() -> std::optional<bool> { return scope.isCurrent() && MyAPI::auth(); });
  const std::string serviceId = allocation.service->id;
  Task<bool> connecting = FreeVpnConnection::connectAllocated(*allocation.service, attempt);
  // From here each way out calls finish() once: a lost turn, a throw and a normal return.
  if (!turn.advanced()) {
    attempt->finish();
    co_return freeNotConnected();
  }
  bool started = false;
  try {
    started = co_await connecting;
  } catch (...) {
    attempt->finish();
    throw;
  }
  attempt->finish();
  if (!holds()) co_return freeNotConnected();
  if (!started) {
    const auto& last = MyVPN::state().lastConnectResult;
    const std::string detail = last && last->message() ? *last->message() : std::string();
    co_return FreeConnectOutcome{false, FreeVpnError{"free_connect_unconfirmed", {}, {}}, detail};
  }
  // A true answer from the start is not enough: the allocated service must be the active one, and
  // a fresh status reading must then say connected. Any other state counts as unconfirmed.
  if (MyVPN::state().activeServiceId != std::optional<std::string>(serviceId))
    co_return freeConnectFailure("free_connect_unconfirmed");
  Task<TunnelStatus> confirming = MyVPN::status({.isCurrent = tunnelTest, .preserveUnknown = true});
  const TunnelStatus after = co_await confirming;
  if (!holds()) co_return freeNotConnected();
  if (after != TunnelStatus::connected) co_return freeConnectFailure("free_connect_unconfirmed");
  co_return FreeConnectOutcome{true, std::nullopt, std::nullopt};
}

}  // namespace quelvo

// A company service runs only under its company's policy: the gate checks the policy before a
// premium company connect, and the watch re-checks it every 60 s while that tunnel runs, stopping
// the tunnel (fail closed) once it changed or can no longer be confirmed.
#include "services/my_vpn/my_vpn_policy_gate.h"

#include <nlohmann/json.hpp>

#include "features/business/corporate_activity_notice.h"
#include "features/business/corporate_policy_watch.h"
#include "foundation/json_util.h"
#include "services/my_api/business_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

namespace {

using nlohmann::json;

// A failure of the gate; its text follows the "unavailable" prefix.
struct GateFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A missing or null value on either side never matches. A service without an organization id
// therefore fails the scope check instead of matching a policy that lacks one too.
bool sameText(const json* value, const std::optional<std::string>& expected) {
  return value && !value->is_null() && expected && jsonText(*value) == *expected;
}

// An absent or null version reads as 0. A version of another type, such as the text "3" or 3.5,
// throws and so ends as a refused connect in the gate.
int64_t policyVersion(const json& policy) {
  const json* value = jsonMember(policy, "version");
  if (!value || value->is_null()) return 0;
  if (!value->is_number_integer()) throw GateFailure("Corporate policy version is not an integer");
  return value->get<int64_t>();
}

// Both the organization and the entry service must match; a policy for the same company but
// another entry service is out of scope.
bool inScope(const json& policy, const ActiveService& service) {
  if (!sameText(jsonMember(policy, "organization_id"), service.corporateOrganizationId)) {
    return false;
  }
  const json* config = jsonMember(policy, "config");
  return config && config->is_object() &&
         sameText(jsonMember(*config, "entry_service_id"), service.id);
}

CompanyGateVerdict failed(const std::string& text) {
  CompanyGateVerdict verdict;
  verdict.result = ConnectResult(ConnectResultReason::invalidConfig, text);
  return verdict;
}

// Created on first use and kept in the controller's state, so successive connects reuse one watch
// and cancelling it reaches whichever run is active.
std::shared_ptr<CorporatePolicyWatch> watchOf(MyVpnState& s) {
  if (!s._corporatePolicyWatch) s._corporatePolicyWatch = std::make_shared<CorporatePolicyWatch>();
  return std::static_pointer_cast<CorporatePolicyWatch>(s._corporatePolicyWatch);
}

// Takes the stop by value so that it lives in the coroutine's frame until the stop has finished.
// The outcome is dropped because the watch expects a task without a result.
Task<void> runStop(ConditionalStop stop) {
  Task<bool> stopping = stop();
  co_await stopping;
}

}  // namespace

// Fetches the policy, checks its scope, then asks for the activity notice. Fetch errors, malformed
// versions, scope mismatches and thrown errors all meet in one catch and become an invalidConfig
// verdict. A refused notice gets its own text without the prefix.
Task<CompanyGateVerdict> corporatePolicyGate(ActiveService service, int64_t accountRevision,
                                             int64_t, std::function<bool()> isCurrent) {
  // An empty predicate means the caller sets no limit, so the check counts as current throughout.
  const auto current = [&isCurrent] { return !isCurrent || isCurrent(); };
  std::string failure;
  try {
    Task<BusinessReply> fetching =
        BusinessApi::businessRequest("/me/services/" + encodeUriComponent(service.id) + "/policy");
    const BusinessReply reply = co_await fetching;
    if (!current()) co_return CompanyGateVerdict{};
    if (!reply.isSuccess()) throw GateFailure(reply.failure->message);
    const json& policy = *reply.data;
    const int64_t version = policyVersion(policy);
    // Checked before the notice, so the user is not asked to accept a policy that belongs to
    // another company or service.
    if (!inScope(policy, service)) throw GateFailure(kCorporatePolicyScopeMismatch);
    Task<bool> asking = CorporateActivityNotice::ensure(
        std::make_shared<const ActiveService>(service), policy, accountRevision);
    const bool accepted = co_await asking;
    if (!current()) co_return CompanyGateVerdict{};
    if (!accepted) co_return failed(kCompanyNoticeRefused);
    co_return CompanyGateVerdict{true, version, std::nullopt};
  } catch (const std::exception& e) {
    failure = e.what();
  }
  MyVPN::trace("company policy gate: " + failure);
  // An overtaken check returns a default verdict instead of a failure text, since its error no
  // longer concerns the connect now in progress.
  if (!current()) co_return CompanyGateVerdict{};
  co_return failed(std::string(kCompanyPolicyUnavailable) + failure);
}

// Replaces whatever watch was running with one bound to this connection. The result is true at
// once for a service that isn't corporate; otherwise it is what starting the watch reports.
Task<bool> MyVPN::_watchCorporatePolicy(ActiveService service, int64_t accountRevision,
                                        int64_t version, int64_t intentRevision,
                                        VpnEnginePtr engine, bool checkImmediately) {
  const auto self = _instance();
  const auto watch = watchOf(*self);
  // Cancelled before the service is examined, so moving from a company tunnel to an ordinary one
  // also ends the old watch.
  watch->cancel();
  if (!service.isCorporate()) {
    self->_corporateWatchTarget.reset();
    co_return true;
  }
  // Remembers the account, service and policy version that the watch was armed with, so it can
  // later be re-armed without running the gate again.
  self->_corporateWatchTarget = std::make_shared<CorporateWatchTarget>(
      CorporateWatchTarget{accountRevision, service, version});
  const std::string serviceId = service.id;
  // The controller owns the watch, so the watch holds the controller weakly.
  const std::weak_ptr<MyVpnState> weak = self;
  std::function<bool()> isConnectionCurrent = [weak, accountRevision, intentRevision, serviceId,
                                               engine] {
    const auto s = weak.lock();
    // Every part must still hold: same controller, account, intent, service and engine. Example: a
    // watch armed at intent revision 5 stops being current once the revision is 6, even if the
    // same service is connected again.
    return s && s == _instance() && MyAPI::accountRevision().value() == accountRevision &&
           s->_intentRevision == intentRevision && s->activeServiceId == serviceId &&
           s->_activeEngine == engine;
  };
  // The stop is bound to this engine and service id and also asks the watch whether it still owns
  // the connection, so a late policy failure is not aimed at a newer tunnel.
  CorporatePolicyWatch::CaptureStop captureStop =
      [engine, serviceId](std::function<bool()> owns) -> std::function<Task<void>()> {
    ConditionalStop stop = captureConditionalStop(
        engine, [owns]() -> std::optional<bool> { return owns(); }, serviceId);
    return [stop] { return runStop(stop); };
  };
  CorporatePolicyWatch::PolicyTest policyTest = CorporatePolicyWatch::policyTest(
      serviceId, service.corporateOrganizationId.value_or(""), version);
  Task<bool> starting = watch->start(std::move(captureStop), checkImmediately,
                                     std::move(isConnectionCurrent), std::move(policyTest));
  co_return co_await starting;
}

// Runs detached, so the caller does not learn whether the watch started.
void armCorporateWatch(ActiveService service, int64_t accountRevision, int64_t policyVersion,
                       int64_t intentRevision, std::shared_ptr<LinuxDaemonVPNProtocol> engine) {
  spawn(MyVPN::_watchCorporatePolicy(std::move(service), accountRevision, policyVersion,
                                     intentRevision, std::move(engine)),
        "company policy watch");
}

// Restores the watch for a tunnel that keeps running, under a new intent revision. It does nothing
// unless the remembered target matches both the account and the previous service. The policy is
// checked at once, because time may have passed unwatched.
void rearmCorporateWatch(std::shared_ptr<void> seen, int64_t accountRevision,
                         std::string previousServiceId, int64_t intentRevision,
                         std::shared_ptr<LinuxDaemonVPNProtocol> engine) {
  const auto target = std::static_pointer_cast<CorporateWatchTarget>(seen);
  if (!target || target->accountRevision != accountRevision ||
      target->service.id != previousServiceId) {
    return;
  }
  spawn(MyVPN::_watchCorporatePolicy(target->service, accountRevision, target->policyVersion,
                                     intentRevision, std::move(engine), true),
        "company policy watch");
}

// Does not create a watch merely to cancel it. The remembered target stays in place, so a later
// re-arm remains possible.
void cancelCorporateWatch() {
  auto& s = MyVPN::state();
  if (s._corporatePolicyWatch) watchOf(s)->cancel();
}

}  // namespace quelvo

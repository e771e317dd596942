/*
 * Fills the table through which a connect reaches the configuration API, the company policy code
 * and several optional services. The configuration and company policy entries call real functions,
 * while the others do nothing or return an empty result until a behaviour is installed over them.
 * Connect code gets the table from `myVpnConnectNeighbours()` at the time of use, so a replaced
 * entry takes effect without a change to the callers.
 */
#include "services/my_vpn/my_vpn_connect_neighbours.h"

#include "services/my_api/service_configuration_api.h"
#include "services/my_vpn/my_vpn_policy_gate.h"

namespace quelvo {

namespace {

// The backend's configuration call under the connect's scope and test.
Task<DataOrFailure<ActiveService>> loadConfiguration(ActiveService service, std::string key,
                                                     AccountRequestScope scope,
                                                     std::function<bool()> isCurrent) {
  ServiceConfigurationArgs args;
  args.accountScope = scope;
  // An empty test stays unset. Wrapping it would throw `std::bad_function_call` once it was asked.
  if (isCurrent) args.isCurrent = [isCurrent]() -> std::optional<bool> { return isCurrent(); };
  auto loading = ServiceConfigurationApi::getServiceConfiguration(
      std::make_shared<const ActiveService>(std::move(service)), std::move(key), std::move(args));
  const ServiceConfigurationApi::Result loaded = co_await loading;
  // Success alone is not enough: the value may be absent or hold a null pointer. The service is
  // copied out of the shared object.
  if (loaded.isSuccess() && loaded.value() && *loaded.value()) {
    co_return DataOrFailure<ActiveService>::data(**loaded.value());
  }
  // Success without a service becomes an expected failure, so callers need not handle an empty
  // success.
  if (loaded.isSuccess()) {
    co_return DataOrFailure<ActiveService>::expected(UserText::of("Configuration unavailable"),
                                                     "configuration_unavailable");
  }
  co_return loaded.as<ActiveService>();
}

// Has neither a service nor a reason, so `connectService` records "free_unavailable" for a run
// that is still current.
Task<FreeAllocation> noFreeSession(std::function<bool()>) { co_return FreeAllocation{}; }

}  // namespace

// Each entry pairs a name with its default. The default policy capture returns an empty function,
// which makes `startStep` skip its premium check.
MyVpnConnectNeighbours::MyVpnConnectNeighbours()
    : getServiceConfiguration("MyAPI::getServiceConfiguration", &loadConfiguration),
      allocateSavedDetailed("FreeVpnConnection::allocateSavedDetailed", &noFreeSession),
      companyPolicyGate("MyVPN::_corporatePolicyGate", &corporatePolicyGate),
      watchCorporatePolicy("MyVPN::_watchCorporatePolicy", &armCorporateWatch),
      rearmCorporateWatch("MyVPN::_rearmCorporateWatch", &quelvo::rearmCorporateWatch),
      cancelCorporateWatch("MyVPN::_corporatePolicyWatch.cancel", &quelvo::cancelCorporateWatch),
      capturePolicyRecovery(
          "KestrixVPNProtocol::capturePolicyRecovery",
          [](std::string, std::function<bool()>) { return std::function<bool()>(); }),
      serverWatchesNoteConnected("ServerWatches::noteConnected", [](ActiveService, bool) {}),
      autofixRecordConnect("AutofixTrigger::recordConnect",
                           [](std::string, ConnectResult, std::string) {}),
      speedTestOnConnected("SpeedTestScheduler::onConnected", [](std::string, std::string) {}),
      diagnosticsReportAttempt(
          "VpnDiagnostics::reportAttempt",
          [](AccountRequestScope, std::string, VpnBridgeOutcome, std::optional<std::string>,
             int64_t, std::optional<std::string>, std::function<bool()>, std::string, std::string,
             std::function<bool()>) {}),
      oskelLocalFailureCode("oskelLocalFailureCode",
                            [](const std::optional<std::string>&) -> std::optional<std::string> {
                              // No code is known by default, so early failures are stored without
                              // one.
                              return std::nullopt;
                            }),
      storeReviewAfterConnect("StoreReview::afterConnect", [](bool, std::function<bool()>) {}) {}

void MyVpnConnectNeighbours::resetForTest() { resetNeighbourTable<MyVpnConnectNeighbours>(); }

MyVpnConnectNeighbours& myVpnConnectNeighbours() {
  return neighbourTable<MyVpnConnectNeighbours>();
}

}  // namespace quelvo

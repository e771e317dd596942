#include "pages/home/home_seams.h"

#include <memory>
#include <set>

#include "localization/translations.h"
#include "services/my_api/account_api.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/watch/network_wake_watch.h"
#include "services/telemetry/app_action_events.h"
#include "utils/server_config_timer.h"

namespace quelvo {
namespace {

std::unique_ptr<HomeSeams>& slot() {
  static std::unique_ptr<HomeSeams> s;
  return s;
}

Task<ServicesRead> readActiveServices(AccountRequestScope scope, OwnerTest isCurrent) {
  ActiveServicesArgs args;
  args.accountScope = std::move(scope);
  args.isCurrent = std::move(isCurrent);
  const auto read = AccountApi::getActiveServices(std::move(args));
  co_return co_await read;
}

Task<void> retainProvisioning(std::vector<std::string> ids) {
  const auto retain = ServerConfigTimer::retainOnlyProvisioning({ids.begin(), ids.end()});
  co_await retain;
}

Subscription noListener(HomeListener) { return {}; }
Subscription networkOrWake(HomeListener l) {
  return NetworkWakeWatch::events().addListener(std::move(l));
}
void nothing() {}
void noList(ActiveServiceList) {}
void noText(std::string) {}

void sendAction(std::string name, nlohmann::ordered_json props) {
  AppActionEvents::send(name, std::move(props));
}

void reportStuck(std::string protocol, bool retried, std::optional<std::string> serviceId,
                 int64_t waitedSec) {
  spawn(ConnectionEvents::connectStuck(std::move(protocol), std::nullopt, retried,
                                       std::move(serviceId), waitedSec),
        "connect stuck event");
}

void reportSwitched(std::string by, std::string from, std::optional<std::string> serviceId,
                    std::string to) {
  spawn(ConnectionEvents::protocolSwitched(std::move(by), std::move(from), std::move(serviceId),
                                           std::move(to)),
        "protocol switched event");
}

void freeFailed(std::string reason) {
  AppActionEvents::send("free_connect_failed", {{"placement", "home"}, {"reason", reason}});
}

}  // namespace

HomeSeams::HomeSeams()
    : performActiveServicesRead("AccountApi::getActiveServices", readActiveServices),
      retainOnlyProvisioning("ServerConfigTimer::retainOnlyProvisioning", retainProvisioning),
      reminderRefresh("ReminderScheduler::refresh", noList),
      pastDueMaybeShow("PastDueFlow::maybeShow", [](ActiveServiceList, std::function<bool()>) {}),
      warmServicePlaces("ServicePlaceCatalog::warm", nothing),
      listenBusinessState("BusinessState::addListener", noListener),
      businessStart("BusinessState::start", nothing),
      businessResumed("BusinessState::resumed", nothing),
      businessRefresh("BusinessState::refresh", nothing),
      businessCorporateServicesSeen("BusinessState::corporateServicesSeen",
                                    [](std::vector<std::string>) {}),
      listenStatusDesign("VpnStatusDesignFlag::design", noListener),
      listenNetworkOrWake("NetworkWakeWatch::addListener", networkOrWake),
      listenCorporateKeyRevoked("KestrixVPNProtocol::corporateKeyRevoked", noListener),
      listenSplitExitUnavailable("SplitExitNotice::unavailable", noListener),
      listenAutofixTrigger("AutofixTrigger::revision", noListener),
      listenSplitDismissals("SplitExitDismissals::addListener", noListener),
      listenSplitMissingExits("SplitMissingExitsWatch::addListener", noListener),
      listenPairEntryWatch("PairEntryWatch::addListener", noListener),
      listenSuspendedNoticeDismissals("SuspendedNoticeDismissals::addListener", noListener),
      loadSplitDismissals("SplitExitDismissals::load", nothing),
      loadSuspendedNoticeDismissals("SuspendedNoticeDismissals::load", nothing),
      splitExitReconcile("SplitExitDismissals::reconcile", noList),
      splitMissingExitsCheck("SplitMissingExitsWatch::check", noList),
      pairEntryCheck("PairEntryWatch::check", noList),
      loadPairSelectionMigration("PairSelectionMigration::load", [] { return readyTask(); }),
      pairSelectionRedirect("PairSelectionMigration::redirect",
                            [](std::optional<std::string> id) { return id; }),
      pairSelectionMigrate("PairSelectionMigration::migrate",
                           [](ActiveServiceList, std::string) -> std::optional<std::string> {
                             return std::nullopt;
                           }),
      savedFreeBeforePaid("FreeUiPolicy::configuredCardPosition", [] { return false; }),
      operationCardKey(
          "vpnActivityOf",
          [](const ActiveService&) -> std::optional<std::string> { return std::nullopt; }),
      nopayAttach("NopayHomeHooks::attach", nothing),
      nopayDetach("NopayHomeHooks::detach", nothing),
      offerStoreRestore("offerStoreRestore", nothing),
      setStoreReviewMoment("StoreReview::setMomentTest", [](const void*) {}),
      clearStoreReviewMoment("StoreReview::clearMomentTest", [](const void*) {}),
      ringTapped("NopayHomeHooks::ringTapped", [] { return false; }),
      guestRing("NopayHomeHooks::guestRing", nothing),
      jumpSheet("_jumpSheet", [](bool) {}),
      showTunnelHealthNotice("_showTunnelHealthNotice", noText),
      clearTunnelHealthNotice("_clearTunnelHealthSnackBar", nothing),
      healthUserConnected("TunnelHealthWatchdog::userConnected", nothing),
      healthSessionStarted("TunnelHealthWatchdog::sessionStarted", nothing),
      verifyTunnelHealth("_verifyTunnelHealth", nothing),
      startTunnelPoll("_startTunnelPoll", nothing),
      tunnelStillCarriesTraffic("_tunnelStillCarriesTraffic", [] { return readyTask(false); }),
      watchdogSparesOfflineTunnel("HomePage::watchdogSparesOfflineTunnel",
                                  [](bool, VPNProtocolType) { return readyTask(false); }),
      definitelyOffline("ConnectionCheck::definitelyOffline", [] { return readyTask(false); }),
      recordStuck("AutofixTrigger::recordStuck", [](std::string, std::string) {}),
      markOffline("AutofixTrigger::markOffline", nothing),
      freePairRetryOnHome("FreePairFallback::retryOnHome",
                          [](std::string, std::function<bool()>, std::function<Task<bool>()>) {
                            return readyTask(std::optional<bool>());
                          }),
      freeConnectFailed("FreeAnalytics::track", freeFailed),
      describeFreeError("FreeVpnError::describe", [](std::string reason) { return tr(reason); }),
      showFreeProblem("_showFreeProblem", nothing),
      sendAppAction("AppActionEvents::send", sendAction),
      connectStuck("ConnectionEvents::connectStuck", reportStuck),
      showRuProtocolWarningDialog("showRuProtocolWarningDialog",
                                  [](bool) { return readyTask(std::optional<bool>()); }),
      showSplitNeedsKestrixNotice("_showSplitNeedsKestrixNotice", [](VPNProtocolType) {}),
      protocolSwitched("ConnectionEvents::protocolSwitched", reportSwitched) {}

void HomeSeams::resetForTest() { slot() = std::make_unique<HomeSeams>(); }

HomeSeams& homeSeams() {
  auto& s = slot();
  if (!s) s = std::make_unique<HomeSeams>();
  return *s;
}

}  // namespace quelvo

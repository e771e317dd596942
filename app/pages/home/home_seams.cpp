/*
 * Fills the table of replaceable functions through which home reaches its neighbours, giving a
 * default to the seams declared in the header. Some defaults are inert: an empty subscription, a
 * no-op, or an answer meaning "nothing to do". Others call real services, such as the services
 * list, the event reporters, the autofix trigger and the notices of the home page on screen.
 * Callers go through homeSeams(), which hands out one process-wide table, so a function installed
 * on it is seen by later callers. resetForTest() renews that table together with the autofix
 * trigger's state.
 */
#include "pages/home/home_seams.h"

#include <memory>
#include <random>
#include <set>

#include "features/autofix/autofix_network.h"
#include "features/autofix/autofix_trigger.h"
#include "localization/translations.h"
#include "pages/home/view/home_notices.h"
#include "services/my_api/active_services_api.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/watch/kestrix_network_fingerprint.h"
#include "services/my_vpn/watch/network_wake_watch.h"
#include "services/telemetry/app_action_events.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

// Packs the seam's two arguments into the args struct the API takes. Scope and test are moved in,
// so the request owns them for as long as it runs and the caller's copies may go away. An error
// thrown by the read reaches whoever awaits this task.
Task<ServicesRead> readActiveServices(AccountRequestScope scope, OwnerTest isCurrent) {
  ActiveServicesArgs args;
  args.accountScope = std::move(scope);
  args.isCurrent = std::move(isCurrent);
  const auto read = ActiveServicesApi::getActiveServices(std::move(args));
  co_return co_await read;
}

// Drops the listener and hands back an empty subscription. Callers can store and release it like a
// real one, but the listener is not called through it.
Subscription noListener(HomeListener) { return {}; }
// The dialog of the home page on screen, if any.
void splitNeedsKestrix(VPNProtocolType picked) {
  if (auto* notices = HomeNotices::current()) {
    // The seam returns void, so the notice runs as a detached task and the caller goes on without
    // waiting for it to close. The text names the task.
    spawn(notices->_showSplitNeedsKestrixNotice(picked), "split needs kestrix");
  }
}
// Here the listener is really registered, and it stays so under the returned subscription, which
// the caller has to keep.
Subscription networkOrWake(HomeListener l) {
  return NetworkWakeWatch::events().addListener(std::move(l));
}
// Shared default for the seams that take nothing and return nothing, so home can call them without
// testing for an installed function.
void homeSeamsNothing() {}
void noList(ActiveServiceList) {}
void noReminderList(ActiveServiceList, ReminderAccountScope) {}

// The name is passed on as is, while the properties are moved because nothing here needs them
// afterwards.
void sendAction(std::string name, nlohmann::ordered_json props) {
  AppActionEvents::send(name, std::move(props));
}

// Like the reporters below, this turns a void seam into a detached send: the event's task is
// spawned under a label and home does not wait for it. An empty reconnectingSec or serviceId is
// passed on as empty rather than replaced by zero or an empty text.
void reportStuck(std::string protocol, std::optional<int64_t> reconnectingSec, bool retried,
                 std::optional<std::string> serviceId, int64_t waitedSec) {
  spawn(ConnectionEvents::connectStuck(std::move(protocol), reconnectingSec, retried,
                                       std::move(serviceId), waitedSec),
        "connect stuck event");
}

// The order is by, from, service id, to. Three of the four are plain strings, so swapping two of
// them still compiles and would send a wrong event.
void reportSwitched(std::string by, std::string from, std::optional<std::string> serviceId,
                    std::string to) {
  spawn(ConnectionEvents::protocolSwitched(std::move(by), std::move(from), std::move(serviceId),
                                           std::move(to)),
        "protocol switched event");
}

// The service id may be empty, and source tells who ended the connection: the live status sync,
// for example, passes DisconnectSource::system for a tunnel that stopped outside the app.
void reportDisconnected(std::string protocol, std::optional<std::string> serviceId,
                        DisconnectSource source, bool split) {
  spawn(ConnectionEvents::disconnected(std::move(protocol), std::move(serviceId), source, split),
        "disconnected event");
}

// Action and protocol come first and are required. Service id, seconds to the next retry and
// trigger may each be empty.
void reportNoTraffic(std::string action, std::string protocol, std::optional<std::string> serviceId,
                     std::optional<int64_t> nextRetrySec, std::optional<std::string> trigger) {
  spawn(ConnectionEvents::tunnelNoTraffic(std::move(action), std::move(protocol),
                                          std::move(serviceId), nextRetrySec, std::move(trigger)),
        "tunnel no traffic event");
}

void reportRestored(std::string protocol, std::optional<std::string> serviceId) {
  spawn(ConnectionEvents::tunnelRestored(std::move(protocol), std::move(serviceId)),
        "tunnel restored event");
}

// Three strings stand in a row here: by, kind, protocol. Keep that order the same in the header's
// seam type, this function and the event call, since the compiler cannot tell them apart.
void reportSpared(std::string by, std::string kind, std::string protocol,
                  std::optional<std::string> serviceId) {
  spawn(ConnectionEvents::tunnelSparedOffline(std::move(by), std::move(kind), std::move(protocol),
                                              std::move(serviceId)),
        "tunnel spared event");
}

// The engine is a function static, seeded from the random device on the first call and advanced by
// later ones. Seeding it per call would cost a device read each time and give up the single
// running sequence. A test that needs a fixed value replaces the resumeRandom seam instead.
double uniformRandom() {
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// Placement is fixed to "home" because this default serves home's seam, so the caller supplies
// just the reason.
void freeFailed(std::string reason) {
  AppActionEvents::send("free_connect_failed", {{"placement", "home"}, {"reason", reason}});
}

}  // namespace

// A seam is built from a label and its default function, and the default's signature must match
// the seam type in the header. Members are initialized in the header's order whatever the order
// here, so keep both lists alike. Inert answers are chosen to leave home on its ordinary path:
// definitelyOffline says false, savedFreeBeforePaid says false, and pairSelectionRedirect returns
// the id it was given. describeFreeError translates the reason and ignores the message and
// capabilities.
HomeSeams::HomeSeams()
    : performActiveServicesRead("ActiveServicesApi::getActiveServices", readActiveServices),
      reminderRefresh("ReminderScheduler::refresh", noReminderList),
      listenBusinessState("BusinessState::addListener", noListener),
      businessStart("BusinessState::start", homeSeamsNothing),
      businessResumed("BusinessState::resumed", homeSeamsNothing),
      businessRefresh("BusinessState::refresh", homeSeamsNothing),
      businessCorporateServicesSeen("BusinessState::corporateServicesSeen",
                                    [](std::vector<std::string>) {}),
      listenStatusDesign("VpnStatusDesignFlag::design", noListener),
      listenNetworkOrWake("NetworkWakeWatch::addListener", networkOrWake),
      listenCorporateKeyRevoked("KestrixVPNProtocol::corporateKeyRevoked", noListener),
      listenSplitExitUnavailable("SplitExitNotice::unavailable", noListener),
      listenAutofixTrigger("AutofixTrigger::revision",
                           [](HomeListener listener) {
                             // Unlike its neighbours in this group, this one follows a live
                             // notifier, so home hears of changes in the autofix trigger without
                             // any installation.
                             return AutofixTrigger::revision().addListener(std::move(listener));
                           }),
      listenSplitDismissals("SplitExitDismissals::addListener", noListener),
      listenSplitMissingExits("SplitMissingExitsWatch::addListener", noListener),
      listenPairEntryWatch("PairEntryWatch::addListener", noListener),
      listenSuspendedNoticeDismissals("SuspendedNoticeDismissals::addListener", noListener),
      loadSplitDismissals("SplitExitDismissals::load", homeSeamsNothing),
      loadSuspendedNoticeDismissals("SuspendedNoticeDismissals::load", homeSeamsNothing),
      splitExitReconcile("SplitExitDismissals::reconcile", noList),
      splitMissingExitsCheck("SplitMissingExitsWatch::check", noList),
      pairEntryCheck("PairEntryWatch::check", noList),
      loadPairSelectionMigration("PairSelectionMigration::load", [] { return readyTask(); }),
      pairSelectionRedirect("PairSelectionMigration::redirect",
                            [](std::optional<std::string> id) { return id; }),
      pairSelectionMigrate("PairSelectionMigration::migrate",
                           [](ActiveServiceList, std::string) -> std::optional<std::string> {
                             // No value means there is no exit to select in place of the saved
                             // entry.
                             return std::nullopt;
                           }),
      savedFreeBeforePaid("FreeUiPolicy::configuredCardPosition",
                          [](const FreeVpnCapabilities*) { return false; }),
      operationCardKey(
          "vpnActivityOf",
          [](const ActiveService&) -> std::optional<std::string> { return std::nullopt; }),
      offerStoreRestore("offerStoreRestore", homeSeamsNothing),
      setStoreReviewMoment("StoreReview::setMomentTest", [](const void*, std::function<bool()>) {}),
      clearStoreReviewMoment("StoreReview::clearMomentTest", [](const void*) {}),
      tvProtocolPage("TvProtocolPage",
                     [](BuildContext* context, TvProtocolPageArgs args) {
                       // The context is dereferenced straight away, so callers must pass a
                       // non-null one.
                       return openTvProtocolPage(*context, std::move(args));
                     }),
      definitelyOffline("ConnectionCheck::definitelyOffline", [] { return readyTask(false); }),
      recordStuck(
          "AutofixTrigger::recordStuck",
          [](std::string protocol, std::string id) { AutofixTrigger::recordStuck(protocol, id); }),
      freePairRetryOnHome("FreePairFallback::retryOnHome",
                          [](std::string, std::function<bool()>, std::function<Task<bool>()>) {
                            // An empty optional reports that no retry took place. Neither the
                            // "still current" test nor the retry callback is run.
                            return readyTask(std::optional<bool>());
                          }),
      freeConnectFailed("FreeAnalytics::track", freeFailed),
      describeFreeError(
          "FreeVpnError::describe",
          [](std::string reason, std::string, FreeVpnCapabilitiesPtr) { return tr(reason); }),
      showFreeProblem("_showFreeProblem",
                      [](std::string reason, std::string message, ActiveServicePtr service) {
                        // Without a home page on screen the problem is dropped silently: it is not
                        // queued for the next page.
                        if (HomeNotices* notices = HomeNotices::current())
                          spawn(notices->_showFreeProblem(std::move(reason), std::move(message),
                                                          std::move(service)),
                                "free problem");
                      }),
      sendAppAction("AppActionEvents::send", sendAction),
      connectStuck("ConnectionEvents::connectStuck", reportStuck),
      showRuProtocolWarningDialog("showRuProtocolWarningDialog",
                                  [](bool) { return readyTask(std::optional<bool>()); }),
      showSplitNeedsKestrixNotice("_showSplitNeedsKestrixNotice", splitNeedsKestrix),
      protocolSwitched("ConnectionEvents::protocolSwitched", reportSwitched),
      trafficProbe("AutofixNetwork::trafficProbe", [] { return AutofixNetwork::trafficProbe(); }),
      readNetworkFingerprint("KestrixNetworkFingerprint::read", KestrixNetworkFingerprint::read),
      autofixRecordTraffic("AutofixTrigger::recordTraffic",
                           [](bool alive, std::string protocol, std::string id) {
                             // The alive flag comes first, then the protocol's wire name and the
                             // service id. Both texts are plain strings, so their order matters.
                             AutofixTrigger::recordTraffic(alive, protocol, id);
                           }),
      autofixWindowOpen("_autofixWindow", [] { return false; }),
      giveUpNoticeOpener("_openAutofix", [](bool) { return std::function<void()>(); }),
      disconnectedEvent("ConnectionEvents::disconnected", reportDisconnected),
      tunnelNoTraffic("ConnectionEvents::tunnelNoTraffic", reportNoTraffic),
      tunnelRestored("ConnectionEvents::tunnelRestored", reportRestored),
      tunnelSparedOffline("ConnectionEvents::tunnelSparedOffline", reportSpared),
      resumeRandom("VpnAutoResume::random", uniformRandom) {}

void HomeSeams::resetForTest() {
  // Renewing the table puts the constructor's defaults back, which removes whatever earlier tests
  // installed on single seams.
  renewProcessInstance<HomeSeams>();
  // Home's memory of failing services lives in the trigger.
  AutofixTrigger::resetForTest();
}

// Returns the shared table by reference, so installing on a seam through it changes the behaviour
// for the whole process.
HomeSeams& homeSeams() { return processInstance<HomeSeams>(); }

}  // namespace quelvo

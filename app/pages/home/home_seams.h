#pragma once
// The home page's neighbours that are not built yet (the business account state, the split-exit
// and paired-entry watches, reminders, the past-due flow, the trial's home hooks, ...), each with
// its inert desktop default, and the one read of the services list. A neighbour's module installs
// its behaviour (`seam.install(fn)`); tests replace single seams.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/free_vpn_capabilities.h"
#include "models/vpn_protocol_type.h"
#include "pages/home/home_model.h"
#include "pages/tv/tv_protocol_page.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/notifications/reminder_account.h"
#include "utils/seam.h"

namespace quelvo {

using HomeListener = std::function<void()>;

struct HomeSeams : SeamTable {
  // ---- the services list ----
  // GET "/services/active" for the scope while the test holds
  // (ActiveServicesApi::getActiveServices).
  Seam<Task<ServicesRead>(AccountRequestScope, OwnerTest)> performActiveServicesRead;
  // ReminderScheduler::refresh (services).
  Seam<void(ActiveServiceList, ReminderAccountScope)> reminderRefresh;

  // ---- the business account (BusinessState) ----
  Seam<Subscription(HomeListener)> listenBusinessState;
  Seam<void()> businessStart;
  Seam<void()> businessResumed;
  Seam<void()> businessRefresh;
  Seam<void(std::vector<std::string>)> businessCorporateServicesSeen;

  // ---- notifiers home follows (VpnStatusDesignFlag, NetworkWakeWatch, the corporate-key
  // revocation, SplitExitNotice, AutofixTrigger) ----
  Seam<Subscription(HomeListener)> listenStatusDesign;
  Seam<Subscription(HomeListener)> listenNetworkOrWake;
  Seam<Subscription(HomeListener)> listenCorporateKeyRevoked;
  Seam<Subscription(HomeListener)> listenSplitExitUnavailable;
  Seam<Subscription(HomeListener)> listenAutofixTrigger;

  // ---- the dismissal stores and watches (split exits, PairEntryWatch, suspended notices) ----
  Seam<Subscription(HomeListener)> listenSplitDismissals;
  Seam<Subscription(HomeListener)> listenSplitMissingExits;
  Seam<Subscription(HomeListener)> listenPairEntryWatch;
  Seam<Subscription(HomeListener)> listenSuspendedNoticeDismissals;
  Seam<void()> loadSplitDismissals;
  Seam<void()> loadSuspendedNoticeDismissals;
  // SplitExitDismissals::reconcile, SplitMissingExitsWatch::check, PairEntryWatch::check.
  Seam<void(ActiveServiceList)> splitExitReconcile;
  Seam<void(ActiveServiceList)> splitMissingExitsCheck;
  Seam<void(ActiveServiceList)> pairEntryCheck;

  // ---- paired-entry selection (PairSelectionMigration) ----
  Seam<Task<void>()> loadPairSelectionMigration;
  // A saved entry id becomes its exit unless the entry was connected again since.
  Seam<std::optional<std::string>(std::optional<std::string>)> pairSelectionRedirect;
  // The exit to select instead of a saved entry, or none.
  Seam<std::optional<std::string>(ActiveServiceList, std::string)> pairSelectionMigrate;

  // ---- free tariff policy: "before_paid" puts the saved free service first ----
  // Given home's capabilities (none while unknown).
  Seam<bool(const FreeVpnCapabilities*)> savedFreeBeforePaid;

  // ---- operation cards: the card key of a service (vpnActivityOf) ----
  Seam<std::optional<std::string>(const ActiveService&)> operationCardKey;

  // ---- the store ----
  Seam<void()> offerStoreRestore;
  // The page (owner) and its still-guarded answer to whether now suits a review prompt.
  Seam<void(const void*, std::function<bool()>)> setStoreReviewMoment;
  Seam<void(const void*)> clearStoreReviewMoment;
  // TV mode's protocol choice: pushes "TV Protocol Page" and answers the choice, none when the
  // page closed without one.
  Seam<Task<std::optional<TvProtocolChoice>>(BuildContext*, TvProtocolPageArgs)> tvProtocolPage;

  // ---- the main control's neighbours ----
  // ConnectionCheck::definitelyOffline; AutofixTrigger::recordStuck (protocol wire, service id).
  Seam<Task<bool>()> definitelyOffline;
  Seam<void(std::string, std::string)> recordStuck;
  // FreePairFallback::retryOnHome (text, still current, retry): a value when it retried.
  Seam<Task<std::optional<bool>>(std::string, std::function<bool()>, std::function<Task<bool>()>)>
      freePairRetryOnHome;
  // FreeAnalytics::track("free_connect_failed") with the reason.
  Seam<void(std::string)> freeConnectFailed;
  // FreeVpnError::describe of (reason, message) with home's free capabilities.
  Seam<std::string(std::string, std::string, FreeVpnCapabilitiesPtr)> describeFreeError;
  // _showFreeProblem (reason, the server's message, the service) on the shown home.
  Seam<void(std::string, std::string, ActiveServicePtr)> showFreeProblem;
  // AppActionEvents::send and ConnectionEvents::connectStuck.
  Seam<void(std::string, nlohmann::ordered_json)> sendAppAction;
  // protocol, seconds reconnecting in place, retried, service id, waited seconds
  Seam<void(std::string, std::optional<int64_t>, bool, std::optional<std::string>, int64_t)>
      connectStuck;

  // ---- protocol choice ----
  // showRuProtocolWarningDialog (whether Kestrix is selected now): true proceed, false Kestrix,
  // none dismissed.
  Seam<Task<std::optional<bool>>(bool)> showRuProtocolWarningDialog;
  // _showSplitNeedsKestrixNotice for the picked protocol.
  Seam<void(VPNProtocolType)> showSplitNeedsKestrixNotice;
  // ConnectionEvents::protocolSwitched (by, from, service id, to).
  Seam<void(std::string, std::string, std::optional<std::string>, std::string)> protocolSwitched;

  // ---- following the engine ----
  // AutofixNetwork::trafficProbe: does traffic flow through the tunnel now.
  Seam<Task<bool>()> trafficProbe;
  // KestrixNetworkFingerprint::read.
  Seam<Task<std::optional<std::string>>()> readNetworkFingerprint;
  // AutofixTrigger: recordTraffic (alive, protocol wire, service id), recordGaveUp (protocol wire,
  // service id), recordDisconnected (service id), whether of(id).localReason is tunnelDead, and
  // whether the fixer's window is open.
  Seam<void(bool, std::string, std::string)> autofixRecordTraffic;
  Seam<bool()> autofixWindowOpen;
  // The give-up notice's opener: the fixer (true, "snackbar" entry) or the connection check.
  Seam<std::function<void()>(bool)> giveUpNoticeOpener;
  // ConnectionEvents: disconnected (protocol wire, service id, source, split), tunnelNoTraffic
  // (action, protocol wire, service id, next retry s, trigger), tunnelRestored (protocol wire,
  // service id), tunnelSparedOffline (by, kind, protocol wire, id).
  Seam<void(std::string, std::optional<std::string>, DisconnectSource, bool)> disconnectedEvent;
  Seam<void(std::string, std::string, std::optional<std::string>, std::optional<int64_t>,
            std::optional<std::string>)>
      tunnelNoTraffic;
  Seam<void(std::string, std::optional<std::string>)> tunnelRestored;
  Seam<void(std::string, std::string, std::string, std::optional<std::string>)> tunnelSparedOffline;
  // The resume's random source, uniform in [0, 1).
  Seam<double()> resumeRandom;

  HomeSeams();

  static void resetForTest();
};

HomeSeams& homeSeams();

}  // namespace quelvo

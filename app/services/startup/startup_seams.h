#pragma once
// Every neighbour that the start-up (entry, start steps, root object) calls goes through this one
// table, so that the order of the calls is recorded and each neighbour can be replaced in a test.
// The table holds only inert defaults (the desktop behaviour without the neighbour). A neighbour's
// module installs its real behaviour in its own install function (`seam.install(fn)`), called from
// the entry's ordered list of installs before the start-up runs; the start-up includes none of
// them.
//
// Calls are recorded by name ("ApiEndpoint::restore", ...) in StartupSeams::calls().
// A seam that answers a task takes only a plain function or a lambda without captures: a replaced
// std::function would take a coroutine lambda's captures with it while the coroutine still runs.
// Pass what the coroutine needs as explicit parameters of a named coroutine.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/notifications/logged_reminder.h"
#include "services/purchase_entry.h"
#include "utils/seam.h"
#include "widgets/key.h"
#include "widgets/widget.h"

namespace quelvo {

class NavigatorObserver;

enum class NetworkWakeKind { wake, networkChange };

// The tap handler of desktop notifications: payload and optional notification id.
using NotificationTapHandler = std::function<void(std::string, std::optional<int64_t>)>;
// Answers whether a notification tap can be handled now.
using NotificationReadiness = std::function<Task<bool>()>;

// A purchase link waiting to be opened: the purchase entry, the link and where it came from.
struct PendingPurchaseLink {
  PurchaseEntry entry;
  std::string link;
  std::string source;
  bool operator==(const PendingPurchaseLink&) const = default;
};

using PendingText = ValueNotifier<std::optional<std::string>>;
using WrapperFactory = std::function<Widget(Widget)>;

struct StartupSeams : SeamTable {
  // ---- entry: process-wide installs ----
  Seam<void()> installReconnectHoldOverrides;
  Seam<void()> installLifecycleTracking;
  Seam<void()> installPrefsStore;
  Seam<void()> installApiHooks;
  Seam<void(std::function<Task<void>()>)> setExitHandler;
  Seam<Task<void>()> handOverBeforeExit;
  Seam<void()> installErrorHooks;
  Seam<void()> installTrustAnchors;
  Seam<void()> installNopayBoot;

  // ---- entry: awaited restores and endpoint choice ----
  Seam<Task<std::optional<std::string>>()> prefsRepair;
  Seam<Task<void>()> apiEndpointRestore;
  Seam<Task<void>()> apiEndpointSelect;
  Seam<Task<void>()> siteEndpointRestore;
  Seam<void()> installSiteBaseSource;
  Seam<Task<void>()> siteEndpointSelect;
  // Forgets when the site base was last chosen and when the backend's site base was fetched.
  Seam<void()> siteEndpointForgetChoice;

  // ---- entry: translations, identity, daemon protocols ----
  Seam<Task<void>()> translationsInit;
  Seam<Task<void>()> clientIdentityLoad;
  Seam<void()> applyClientIdentity;
  Seam<Task<bool>()> refreshDaemonProtocols;

  // ---- start steps ----
  Seam<Task<void>()> restoreSession;
  Seam<Task<void>()> settleKestrixAlwaysOnForgetDebt;
  // message, place ("where"), code
  Seam<void(std::string, std::string, std::string)> appError;
  Seam<Task<void>(bool)> recordAppOpen;
  Seam<Subscription(std::function<void(NetworkWakeKind)>)> listenNetworkWake;
  Seam<void(std::string)> resetApiBackoff;
  Seam<Subscription()> keepTokenFreshAfterBackoffResets;
  Seam<void()> startNetworkWakeWatch;
  Seam<Task<void>()> reportTunnelCheckWhileClosed;
  Seam<Task<void>()> loadConnectionHistory;
  Seam<Task<void>()> loadPairSelectionMigration;
  Seam<Task<void>()> primeActiveServicesCache;
  Seam<Task<void>()> loadPreferredProtocol;
  Seam<Task<void>()> syncKillSwitchFromNative;
  // Answer the failure message, none on success.
  Seam<Task<std::optional<std::string>>()> healthCheck;
  Seam<Task<std::optional<std::string>>()> refreshToken;
  Seam<void()> installSpeedTestScheduler;
  Seam<Task<void>(NotificationTapHandler, NotificationReadiness)> initNotifier;
  Seam<Task<void>()> registerPushIfSignedIn;
  Seam<void()> startUpdater;
  Seam<Task<void>()> restoreServiceRenewal;
  Seam<Task<void>()> restoreChangeIp;
  Seam<Task<void>()> restoreVpnOpen;
  Seam<Task<void>()> startShareLinks;
  // Completes when the link dispatcher has handled the initial link.
  Seam<Task<void>()> initialLinkHandled;
  Seam<Task<void>(Task<void>)> matchDeferredReferral;

  // ---- notification taps ----
  Seam<bool()> trayReady;
  Seam<void()> showWindow;
  Seam<void(std::vector<std::string>)> initTray;
  Seam<std::optional<std::string>(const std::string&)> nopayEndKind;
  Seam<void(std::string)> nopayEndTapped;
  Seam<Task<void>(std::string)> openLocalPushTarget;
  Seam<void(std::map<std::string, std::string>, std::string)> reportPushOpened;
  Seam<Task<void>(std::string)> enqueueChangeIp;
  Seam<std::optional<std::string>(const std::string&)> renewalServiceId;
  Seam<bool(const std::map<std::string, std::string>&)> renewalWantsAutorenew;
  Seam<void(std::map<std::string, std::string>)> reportGiftRenewTap;
  Seam<Task<void>(std::string, bool)> enqueueServiceRenewal;
  Seam<std::vector<LoggedReminder>()> loggedReminders;
  Seam<void(int64_t)> markReminderRead;
  Seam<std::string(bool, const std::string&)> reminderTapAction;
  // title, body, kind, firing time
  Seam<Task<void>(std::string, std::string, std::string, WallTime)> showNotificationText;
  // firing time, body, kind, payload, source, title, local
  Seam<Task<void>(WallTime, std::string, std::string, std::string, std::string, std::string, bool)>
      showNotificationWithCheckout;

  // ---- root object: pending links, push hooks, resume work ----
  Seam<Task<std::optional<std::string>>()> pendingGift;
  Seam<Task<std::optional<std::string>>()> pendingBusinessInvite;
  Seam<Task<std::optional<std::string>>()> pendingDeviceLink;
  Seam<Task<std::optional<std::string>>()> pendingExternalServer;
  Seam<Task<void>()> clearExternalServer;
  Seam<Task<std::optional<std::string>>()> pendingShareToken;
  Seam<Task<void>()> checkLoginApproval;
  // entry, source, promo link (empty: none); completes when the page it opened is closed
  Seam<Task<void>(PurchaseEntry, std::string, std::string)> openPurchaseEntry;
  Seam<void()> wirePushHooks;
  Seam<void(std::string, std::map<std::string, std::string>)> recordDiagnostic;
  Seam<Task<void>()> flushTelemetry;
  Seam<void()> refreshReminders;
  Seam<Task<void>()> refreshInbox;

  // ---- root object: pages, wrappers and observers ----
  Seam<Widget()> homePage;  // null: the root builds the plain home page
  Seam<Widget(Widget)> diagnosticInteractions;
  Seam<Widget(Widget)> blockedSiteNotice;
  Seam<Widget(Widget)> oskelWorkspace;
  Seam<std::vector<NavigatorObserver*>()> navigatorObservers;

  // The pending-link notifiers the root object listens to (set by the link handlers).
  ValueNotifier<bool> freeVpnLinkPending{false};
  PendingText shareTokenPending;
  PendingText externalServerPending;
  PendingText businessInvitePending;
  ValueNotifier<std::optional<PendingPurchaseLink>> purchaseLinkPending;
  PendingText giftCodePending;
  PendingText deviceLinkCodePending;

  StartupSeams();
  ~StartupSeams();

  // The names of the calls so far, in order.
  static const std::vector<std::string>& calls();
  static void clearCalls();
  // Tests: a fresh table with only the inert defaults and an empty log (install the neighbours
  // again for their real behaviour).
  static void resetForTest();
};

StartupSeams& startupSeams();
// The service id of a "change_ip:" payload (a decimal id without a leading zero).
std::optional<std::string> changeIpServiceId(const std::string& payload);

// The root navigator's key (the assistant workspace's navigator key).
GlobalKey& oskelNavigatorKey();

}  // namespace quelvo

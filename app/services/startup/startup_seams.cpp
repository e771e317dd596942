/*
 * Builds the table of start-up calls with a log name and a harmless default for each seam, and
 * keeps the log of the calls made. Callers reach the table through startupSeams(), and a module's
 * install replaces a default without the caller noticing. The log lives outside the table, so a
 * reset has to renew the one and clear the other. The payload rules for notification taps and the
 * root navigator's key are kept here too.
 */
#include "services/startup/startup_seams.h"

#include <algorithm>

#include "channels/app_lifecycle.h"
#include "channels/plugin_registry.h"
#include "foundation/regex.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {
// Separate from the table so that the static calls() and clearCalls() need no StartupSeams
// instance.
std::vector<std::string>& log() {
  static std::vector<std::string> calls;
  return calls;
}

// Shared default for seams that answer a plain task: it finishes without waiting for anything.
Task<void> done() { co_return; }

// What "no text" means depends on the seam: success for healthCheck and refreshToken, which answer
// a failure message, and nothing waiting for the pending-link seams.
Task<std::optional<std::string>> noText() { co_return std::nullopt; }

// The toolkit's life cycle is always there, so its exit handler is set here.
void setExitHandlerDefault(std::function<Task<void>()> handler) {
  // If no AppLifecycle is registered the handler is dropped, so registration must come before this
  // call.
  if (auto lifecycle = platformService<AppLifecycle>())
    lifecycle->setExitHandler(std::move(handler));
}

// ---- payload rules of notification taps ----

const Regex& serviceIdPattern() {
  // Accepts 1 to 19 digits without a leading zero. This bounds the length, not the value:
  // 9999999999999999999 passes although it exceeds the largest int64_t, which is why the id is
  // passed on as text.
  static const Regex r = Regex::compile("^[1-9][0-9]{0,18}$").value();
  return r;
}

// The prefix must bring its own colon. With "change_ip:", the payload "change_ip:42" gives "42",
// while "change_ip:", "change_ip:042" and "change_ip:4x" give nothing.
std::optional<std::string> idAfter(const std::string& payload, std::string_view prefix) {
  if (!payload.starts_with(prefix)) return std::nullopt;
  std::string id = payload.substr(prefix.size());
  if (!serviceIdPattern().matches(id)) return std::nullopt;
  return id;
}

// Decides by the log alone: a reminder still in it is shown as text, and an unknown one opens
// nothing.
std::string reminderTapActionDefault(bool found, const std::string& payload) {
  (void)payload;
  return found ? "showText" : "nothing";
}

// ---- pending links ----

Task<std::optional<std::string>> pendingExternalServerDefault() {
  // Looks the table up when called, not when the constructor stores this function, since the table
  // does not exist yet at that point. Reading leaves the link in place, so a second call gives the
  // same answer until it is cleared.
  co_return startupSeams().externalServerPending.value();
}

// Empties the same notifier that pendingExternalServerDefault reads, so the two defaults work as a
// pair; replacing just one of them would split the state.
Task<void> clearExternalServerDefault() {
  startupSeams().externalServerPending.setValue(std::nullopt);
  co_return;
}

}  // namespace

namespace seam_log {
// Pages call seams on every build, so a long run keeps only the newest calls.
constexpr size_t kKeptCalls = 4096;

// At 4096 entries the oldest 2048 are erased before the new name is added, leaving 2049. Dropping
// half at once keeps the costly shift of the vector rare. A position remembered in the log is no
// longer valid after such a trim.
void record(std::string_view name) {
  auto& calls = log();
  if (calls.size() >= kKeptCalls) calls.erase(calls.begin(), calls.begin() + kKeptCalls / 2);
  // Copies the name into a string, so the caller's view need not outlive the call.
  calls.emplace_back(name);
}
}  // namespace seam_log

// Members are initialised in the order the header declares them, whatever the order of this list,
// so keep both in step. The text is the name that appears in the call log, and changing it changes
// what calls() shows. The defaults also steer callers: trayReady answers false, so a tap does not
// call showWindow, and nopayEndKind and renewalServiceId answer nothing, so the tap moves on to
// the next rule. The wrapper seams return their child unchanged.
StartupSeams::StartupSeams()
    : installReconnectHoldOverrides("ReconnectHoldHttpOverrides::install", [] {}),
      installLifecycleTracking("ClientDiagnostics::installLifecycleTracking", [] {}),
      installPrefsStore("AtomicPrefsStore::install", [] {}),
      installApiHooks("MyAPI::installSession", [] {}),
      setExitHandler("AppLifecycle::setExitHandler", setExitHandlerDefault),
      handOverBeforeExit("ClientDiagnostics::handOverBeforeExit", done),
      installErrorHooks("ConnectionEvents::installErrorHooks", [] {}),
      installTrustAnchors("TlsTrustAnchors::installIntoDefaultContext", [] {}),
      installNopayBoot("NopayBoot::install", [] {}),
      prefsRepair("PrefsRepair::ensureReadable", noText),
      apiEndpointRestore("ApiEndpoint::restore", done),
      apiEndpointSelect("ApiEndpoint::select", done),
      siteEndpointRestore("SiteEndpoint::restore", done),
      installSiteBaseSource("SiteEndpoint::serverBaseSource", [] {}),
      siteEndpointSelect("SiteEndpoint::select", done),
      siteEndpointForgetChoice("SiteEndpoint::forgetChoiceTimes", [] {}),
      translationsInit("Translations::init", done),
      clientIdentityLoad("ClientIdentity::load", done),
      applyClientIdentity("MyAPI::applyClientIdentity", [] {}),
      refreshDaemonProtocols("LinuxDaemonVPNProtocol::refreshDaemonProtocols",
                             [] { return readyTask(false); }),
      restoreSession("MyAPI::restoreSession", done),
      settleKestrixAlwaysOnForgetDebt("MyAPI::settleKestrixAlwaysOnForgetDebt", done),
      appError("ConnectionEvents::appError", [](std::string, std::string, std::string) {}),
      recordAppOpen("TrialOfferAnalytics::recordAppOpen", [](bool) { return done(); }),
      listenNetworkWake("NetworkWakeWatch::events",
                        [](std::function<void(NetworkWakeKind)>) { return Subscription(); }),
      resetApiBackoff("ApiBackoff::reset", [](std::string) {}),
      keepTokenFreshAfterBackoffResets("ApiBackoff::changes", [] { return Subscription(); }),
      startNetworkWakeWatch("NetworkWakeWatch::start", [] {}),
      reportTunnelCheckWhileClosed("TunnelNetworkCheck::reportWhileClosed", done),
      loadConnectionHistory("VpnConnectionHistory::load", done),
      loadPairSelectionMigration("PairSelectionMigration::load", done),
      primeActiveServicesCache("ActiveServicesCacheService::prime", done),
      loadPreferredProtocol("MyVPN::loadPreferredProtocol", done),
      syncKillSwitchFromNative("KillSwitchSettings::syncFromNative", done),
      healthCheck("MyAPI::healthCheck", noText),
      refreshToken("MyAPI::refreshToken", noText),
      installSpeedTestScheduler("SpeedTestScheduler::install", [] {}),
      initNotifier("LocalNotifier::init",
                   [](NotificationTapHandler, NotificationReadiness) { return done(); }),
      registerPushIfSignedIn("PushRegistrar::registerIfSignedIn", done),
      startUpdater("AppUpdater::start", [] {}),
      restoreServiceRenewal("ServiceRenewalAction::restore", done),
      restoreChangeIp("ChangeIpAction::restore", done),
      restoreVpnOpen("VpnOpenAction::restore", done),
      startShareLinks("ShareLinks::start", done),
      initialLinkHandled("ShareLinks::initialLinkHandled", done),
      matchDeferredReferral("ReferralLinks::matchDeferredOnce", [](Task<void>) { return done(); }),
      trayReady("DesktopTray::initialized", [] { return false; }),
      showWindow("DesktopTray::show", [] {}),
      initTray("DesktopTray::initialize", [](std::vector<std::string>) {}),
      nopayEndKind("NopayEndNotices::kindOf",
                   [](const std::string&) { return std::optional<std::string>(); }),
      nopayEndTapped("NopayEndTap::tapped", [](std::string) {}),
      openLocalPushTarget("PushOpen::openLocalTarget", [](std::string) { return done(); }),
      reportPushOpened("PushOpen::reportOpened",
                       [](std::map<std::string, std::string>, std::string) {}),
      enqueueChangeIp("ChangeIpAction::enqueue", [](std::string) { return done(); }),
      renewalServiceId("renewalServiceId",
                       [](const std::string&) { return std::optional<std::string>(); }),
      renewalWantsAutorenew("renewalWantsAutorenew",
                            [](const std::map<std::string, std::string>&) { return false; }),
      reportGiftRenewTap("reportGiftRenewTap", [](std::map<std::string, std::string>) {}),
      enqueueServiceRenewal("ServiceRenewalAction::enqueue",
                            [](std::string, bool) { return done(); }),
      loggedReminders("ReminderLog::items", [] { return std::vector<LoggedReminder>{}; }),
      markReminderRead("ReminderLog::markRead", [](int64_t) {}),
      reminderTapAction("reminderTapAction", reminderTapActionDefault),
      showNotificationText("showNotificationText",
                           [](std::string, std::string, std::string, WallTime) { return done(); }),
      showNotificationWithCheckout("showNotificationWithCheckout",
                                   [](WallTime, std::string, std::string, std::string, std::string,
                                      std::string, bool) { return done(); }),
      pendingGift("GiftLinks::pending", noText),
      pendingBusinessInvite("BusinessLinks::pending", noText),
      pendingDeviceLink("DeviceLinks::pendingCode", noText),
      pendingExternalServer("ExternalServerLinks::pending", pendingExternalServerDefault),
      clearExternalServer("ExternalServerLinks::clear", clearExternalServerDefault),
      pendingShareToken("ShareLinks::pendingToken", noText),
      checkLoginApproval("LoginApprovalPending::check", done),
      openPurchaseEntry("openPurchaseEntry",
                        [](PurchaseEntry, std::string, std::string) { return done(); }),
      wirePushHooks("MyAPI::pushHooks", [] {}),
      recordDiagnostic("ClientDiagnostics::record",
                       [](std::string, std::map<std::string, std::string>) {}),
      flushTelemetry("TrialOfferAnalytics::flush", done),
      refreshReminders("ReminderScheduler::refresh", [] {}),
      refreshInbox("InboxSync::refresh", done),
      homePage("HomePage", [] { return Widget(); }),
      diagnosticInteractions("DiagnosticInteractions", [](Widget child) { return child; }),
      blockedSiteNotice("BlockedSiteNotice", [](Widget child) { return child; }),
      oskelWorkspace("OskelWorkspace", [](Widget child) { return child; }),
      navigatorObservers("navigatorObservers", [] { return std::vector<NavigatorObserver*>{}; }) {}

StartupSeams::~StartupSeams() = default;

// Gives the live log, not a snapshot: the next recorded call may reallocate or trim it, so copy it
// before comparing across further calls.
const std::vector<std::string>& StartupSeams::calls() { return log(); }
// Clears the names only; installed behaviour and pending links stay as they are.
void StartupSeams::clearCalls() { log().clear(); }

// Both steps are needed because the log is not part of the table. Clearing comes last, so names
// recorded while the table is renewed go as well.
void StartupSeams::resetForTest() {
  renewProcessInstance<StartupSeams>();
  log().clear();
}

// A plain function rather than a seam: it is not logged and cannot be replaced, unlike
// renewalServiceId, which answers nothing until its module is installed.
std::optional<std::string> changeIpServiceId(const std::string& payload) {
  return idAfter(payload, "change_ip:");
}

// The table is held as a process instance rather than a local static, which is what lets
// resetForTest renew it.
StartupSeams& startupSeams() { return processInstance<StartupSeams>(); }

// Created on first use and then the same object for the whole process; resetForTest does not touch
// it. openReminder asks this key whether a navigator is there before it shows anything.
GlobalKey& oskelNavigatorKey() {
  static GlobalKey key("oskelNavigatorKey");
  return key;
}

}  // namespace quelvo

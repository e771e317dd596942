#include "services/startup/startup_seams.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/scrub.h"
#include "localization/translations.h"
#include "platform/app_lifecycle.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/reconnect_hold_http_overrides.h"
#include "services/my_api/session_store.h"
#include "services/my_api/site_endpoint.h"
#include "services/my_api/tls_trust_anchors.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_repair.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/telemetry_install.h"
#include "services/tray/desktop_tray.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/update/app_updater.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {
constexpr Logger kLog("STARTUP");

// Texts of app errors and places are cut as the error event wants them.
constexpr size_t kAppErrorTextLimit = 1000;
constexpr size_t kAppErrorPlaceLimit = 120;
constexpr auto kDeviceLinkWindow = std::chrono::milliseconds(300000);

std::vector<std::string>& log() {
  static std::vector<std::string> calls;
  return calls;
}

std::unique_ptr<StartupSeams>& slot() {
  static std::unique_ptr<StartupSeams> s;
  return s;
}

Task<void> done() { co_return; }

template <class T>
Task<std::optional<T>> nothing() {
  co_return std::nullopt;
}

// ---- subsystem 3: session restore and site endpoint ----

Task<void> restoreSessionDefault() {
  if (MyAPI::_accessToken()) co_return;
  const int64_t revision = MyAPI::accountRevision().value();
  const int64_t generation = MyAPI::_authGeneration();
  try {
    auto access = co_await MyAPI::_session().read(kAccessTokenKey);
    std::optional<std::string> refresh;
    if (access) refresh = co_await MyAPI::_session().read(kRefreshTokenKey);
    if (!access || access->empty()) co_return;
    if (MyAPI::_accessToken() || MyAPI::accountRevision().value() != revision ||
        MyAPI::_authGeneration() != generation)
      co_return;
    MyAPI::_setAccessToken(*access);
    if (refresh && !refresh->empty()) MyAPI::_setHeldRefreshToken(*refresh);
    MyAPI::_raiseAccountRevision();
  } catch (const std::exception& e) {
    logLine(LogLevel::warn, std::string(" [STORAGE] Failed to restore session: ") + e.what());
  }
}

Task<void> siteEndpointSelectDefault() {
  Task<std::string> selecting = SiteEndpoint::select();
  co_await selecting;
}

Task<void> apiEndpointSelectDefault() { (void)co_await ApiEndpoint::select(); }

Task<std::optional<std::string>> healthCheckDefault() {
  auto result = co_await MyAPI::healthCheck();
  if (result.isSuccess()) co_return std::nullopt;
  co_return result.message() ? result.message()->display() : std::string("unknown");
}

Task<std::optional<std::string>> refreshTokenDefault() {
  auto result = co_await MyAPI::refreshToken();
  if (!result.result.message()) co_return std::nullopt;
  co_return result.result.message()->display();
}

Task<bool> refreshDaemonProtocolsDefault() { co_return co_await LinuxDaemonVPNProtocol::refreshDaemonProtocols(); }

Task<void> translationsInitDefault() {
  Translations::ensureLoaded();
  co_return;
}

void appErrorDefault(std::string message, std::string where, std::string code) {
  std::string error = scrubText(message);
  if (error.size() > kAppErrorTextLimit) error.resize(kAppErrorTextLimit);
  if (where.size() > kAppErrorPlaceLimit) where.resize(kAppErrorPlaceLimit);
  ClientDiagnostics::record("app_error", ClientDiagnostics::Props{{"error", error},
                                                                  {"code", code.empty() ? "unknown" : code},
                                                                  {"where", where},
                                                                  {"occurrence_count", 1}});
}

void setExitHandlerDefault(std::function<Task<void>()> handler) {
  if (auto lifecycle = platformService<AppLifecycle>()) lifecycle->setExitHandler(std::move(handler));
}

void applyClientIdentityDefault() {
  MyAPI::applyClientIdentity({.version = ClientIdentity::version().value_or(""),
                              .deviceLabel = ClientIdentity::deviceLabel(),
                              .installKind = ClientIdentity::installKind().value_or("")});
}

// ---- subsystem 21: payload rules of notification taps ----

const Regex& serviceIdPattern() {
  static const Regex r = Regex::compile("^[1-9][0-9]{0,18}$").value();
  return r;
}

std::optional<std::string> idAfter(const std::string& payload, std::string_view prefix) {
  if (!payload.starts_with(prefix)) return std::nullopt;
  std::string id = payload.substr(prefix.size());
  if (!serviceIdPattern().matches(id)) return std::nullopt;
  return id;
}

std::optional<std::string> changeIpServiceIdDefault(const std::string& payload) {
  return idAfter(payload, "change_ip:");
}

std::optional<std::string> renewalServiceIdDefault(const std::string& payload) {
  std::string rest = payload;
  if (rest.ends_with(":autorenew")) rest.resize(rest.size() - std::string_view(":autorenew").size());
  if (auto id = idAfter(rest, "service_renewal:")) return id;
  return idAfter(payload, "renew:");
}

bool renewalWantsAutorenewDefault(const std::map<std::string, std::string>& data) {
  auto offer = data.find("renewal_offer");
  if (offer != data.end() && offer->second == "autorenew") return true;
  auto payload = data.find("payload");
  return payload != data.end() && payload->second.ends_with(":autorenew");
}

std::optional<std::string> nopayEndKindDefault(const std::string& payload) {
  static const std::vector<std::string> kinds{"warn", "end_keep", "end_extend", "remind_2h", "remind_1d"};
  constexpr std::string_view prefix = "nopay_end:";
  if (!payload.starts_with(prefix)) return std::nullopt;
  std::string kind = payload.substr(prefix.size());
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return std::nullopt;
  return kind;
}

std::string reminderTapActionDefault(bool found, const std::string& payload) {
  (void)payload;
  return found ? "showText" : "nothing";
}

// ---- pending links kept in preferences ----

Task<std::optional<std::string>> pendingPref(std::string key) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    auto v = prefs->getString(key);
    if (v && v->empty()) co_return std::nullopt;
    co_return v;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Task<std::optional<std::string>> pendingDeviceLinkDefault() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    auto code = prefs->getString("device_link_pending_code");
    auto at = prefs->getInt("device_link_pending_at");
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            scheduler().wallNow().time_since_epoch())
                            .count();
    if (code && !code->empty() && at && now - *at >= 0 && now - *at <= kDeviceLinkWindow.count())
      co_return code;
    (void)prefs->remove("device_link_pending_code");
    (void)prefs->remove("device_link_pending_at");
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

Task<std::optional<std::string>> pendingExternalServerDefault() {
  co_return startupSeams().externalServerPending.value();
}

Task<void> clearExternalServerDefault() {
  startupSeams().externalServerPending.setValue(std::nullopt);
  co_return;
}

Task<std::optional<std::string>> pendingGiftDefault() { return pendingPref("gift_pending_code"); }
Task<std::optional<std::string>> pendingBusinessDefault() {
  return pendingPref("business_pending_invitation");
}
Task<std::optional<std::string>> pendingShareDefault() { return pendingPref("share_pending_invite_token"); }

Widget noWidget(const std::string&) { return nullptr; }

// Records the route name as the diagnostic screen on every route change.
class DiagnosticNavigationObserver : public NavigatorObserver {
 public:
  void didPush(const Route& route, const Route*) override { note(&route); }
  void didPop(const Route&, const Route* previous) override { note(previous); }
  void didRemove(const Route&, const Route* previous) override { note(previous); }
  void didReplace(const Route* route, const Route*) override { note(route); }

 private:
  static void note(const Route* route) {
    if (route && !route->name().empty()) ClientDiagnostics::setScreen(route->name());
  }
};

std::vector<NavigatorObserver*> navigatorObserversDefault() {
  static DiagnosticNavigationObserver diagnostics;
  return {&diagnostics};
}

void recordDiagnosticDefault(std::string name, std::map<std::string, std::string> props) {
  ClientDiagnostics::Props json = ClientDiagnostics::Props::object();
  for (auto& [k, v] : props) json[k] = v;
  ClientDiagnostics::record(name, std::move(json));
}

}  // namespace

namespace seam_log {
void record(std::string_view name) { log().emplace_back(name); }
}  // namespace seam_log

StartupSeams::StartupSeams()
    : installReconnectHoldOverrides("ReconnectHoldHttpOverrides::install",
                                    [] { ReconnectHoldHttpOverrides::install(); }),
      installLifecycleTracking("ClientDiagnostics::installLifecycleTracking",
                               [] { ClientDiagnostics::installLifecycleTracking(); }),
      installPrefsStore("AtomicPrefsStore::install", [] { (void)AtomicPrefsStore::install(); }),
      installApiHooks("MyAPI::installSession",
                      [] {
                        ApiEndpoint::installHooks();
                        ReconnectHold::installHooks();
                        MyAPI::installSession();
                        installTelemetry();
                      }),
      setExitHandler("AppLifecycle::setExitHandler", setExitHandlerDefault),
      handOverBeforeExit("ClientDiagnostics::handOverBeforeExit",
                         [] { return ClientDiagnostics::handOverBeforeExit(); }),
      installErrorHooks("ConnectionEvents::installErrorHooks", [] {}),
      installTrustAnchors("TlsTrustAnchors::installIntoDefaultContext",
                          [] { TlsTrustAnchors::installIntoDefaultContext(); }),
      installNopayBoot("NopayBoot::install", [] {}),
      prefsRepair("PrefsRepair::ensureReadable", [] { return PrefsRepair::ensureReadable(); }),
      apiEndpointRestore("ApiEndpoint::restore", [] { return ApiEndpoint::restore(); }),
      apiEndpointSelect("ApiEndpoint::select", apiEndpointSelectDefault),
      siteEndpointRestore("SiteEndpoint::restore", &SiteEndpoint::restore),
      installSiteBaseSource("SiteEndpoint::serverBaseSource",
                            [] { SiteEndpoint::setServerBaseSource(&MyAPI::fetchSiteBase); }),
      siteEndpointSelect("SiteEndpoint::select", siteEndpointSelectDefault),
      siteEndpointForgetChoice("SiteEndpoint::forgetChoiceTimes", &SiteEndpoint::forgetChoiceTimes),
      translationsInit("Translations::init", translationsInitDefault),
      clientIdentityLoad("ClientIdentity::load", [] { return ClientIdentity::load(); }),
      applyClientIdentity("MyAPI::applyClientIdentity", applyClientIdentityDefault),
      refreshDaemonProtocols("LinuxDaemonVPNProtocol::refreshDaemonProtocols",
                             refreshDaemonProtocolsDefault),
      restoreSession("MyAPI::restoreSession", restoreSessionDefault),
      settleKestrixAlwaysOnForgetDebt("MyAPI::settleKestrixAlwaysOnForgetDebt", done),
      appError("ConnectionEvents::appError", appErrorDefault),
      recordAppOpen("TrialOfferAnalytics::recordAppOpen",
                    [](bool cold) { return TrialOfferAnalytics::recordAppOpen(cold); }),
      listenNetworkWake("NetworkWakeWatch::events",
                        [](std::function<void(NetworkWakeKind)>) { return Subscription(); }),
      resetApiBackoff("ApiBackoff::reset",
                      [](std::string reason) { ApiBackoff::instance().reset(reason); }),
      keepTokenFreshAfterBackoffResets("ApiBackoff::changes",
                                       [] { return MyAPI::keepTokenFreshAfterBackoffResets(); }),
      startNetworkWakeWatch("NetworkWakeWatch::start", [] {}),
      reportTunnelCheckWhileClosed("TunnelNetworkCheck::reportWhileClosed", done),
      loadConnectionHistory("VpnConnectionHistory::load", done),
      loadPairSelectionMigration("PairSelectionMigration::load", done),
      primeActiveServicesCache("ActiveServicesCacheService::prime", done),
      loadPreferredProtocol("MyVPN::loadPreferredProtocol", done),
      syncKillSwitchFromNative("KillSwitchSettings::syncFromNative",
                               [] { return KillSwitchSettings::syncFromNative(); }),
      healthCheck("MyAPI::healthCheck", healthCheckDefault),
      refreshToken("MyAPI::refreshToken", refreshTokenDefault),
      installSpeedTestScheduler("SpeedTestScheduler::install", [] {}),
      initNotifier("LocalNotifier::init", [](NotificationTapHandler, NotificationReadiness) { return done(); }),
      startPushOpen("PushOpen::start", done),
      createBlockedPushFallback("BlockedPushFallback::create", [] {}),
      registerPushIfSignedIn("PushRegistrar::registerIfSignedIn", done),
      startUpdater("AppUpdater::start", [] { AppUpdater::instance().start(); }),
      restoreServiceRenewal("ServiceRenewalAction::restore", done),
      restoreChangeIp("ChangeIpAction::restore", done),
      restoreVpnOpen("VpnOpenAction::restore", done),
      startShareLinks("ShareLinks::start", done),
      initialLinkHandled("ShareLinks::initialLinkHandled", done),
      matchDeferredReferral("ReferralLinks::matchDeferredOnce", [](Task<void>) { return done(); }),
      trayReady("DesktopTray::initialized",
                [] { return DesktopTray::supported() && DesktopTray::instance().initialized(); }),
      showWindow("DesktopTray::show", [] { DesktopTray::instance().show(); }),
      initTray("DesktopTray::initialize",
               [](std::vector<std::string> args) {
                 if (DesktopTray::supported()) spawn(DesktopTray::instance().initialize(std::move(args)), "tray");
               }),
      nopayEndKind("NopayEndNotices::kindOf", nopayEndKindDefault),
      nopayEndTapped("NopayEndTap::tapped", [](std::string) {}),
      openLocalPushTarget("PushOpen::openLocalTarget", [](std::string) { return done(); }),
      reportPushOpened("PushOpen::reportOpened", [](std::map<std::string, std::string>, std::string) {}),
      changeIpServiceId("changeIpServiceId", changeIpServiceIdDefault),
      enqueueChangeIp("ChangeIpAction::enqueue", [](std::string) { return done(); }),
      renewalServiceId("renewalServiceId", renewalServiceIdDefault),
      renewalWantsAutorenew("renewalWantsAutorenew", renewalWantsAutorenewDefault),
      reportGiftRenewTap("reportGiftRenewTap", [](std::map<std::string, std::string>) {}),
      enqueueServiceRenewal("ServiceRenewalAction::enqueue", [](std::string, bool) { return done(); }),
      loggedReminders("ReminderLog::items", [] { return std::vector<LoggedReminder>{}; }),
      markReminderRead("ReminderLog::markRead", [](int64_t) {}),
      reminderTapAction("reminderTapAction", reminderTapActionDefault),
      showNotificationText("showNotificationText",
                           [](std::string, std::string, std::string, WallTime) { return done(); }),
      showNotificationWithCheckout(
          "showNotificationWithCheckout",
          [](WallTime, std::string, std::string, std::string, std::string, std::string, bool) {
            return done();
          }),
      pendingGift("GiftLinks::pending", pendingGiftDefault),
      pendingBusinessInvite("BusinessLinks::pending", pendingBusinessDefault),
      pendingDeviceLink("DeviceLinks::pendingCode", pendingDeviceLinkDefault),
      pendingExternalServer("ExternalServerLinks::pending", pendingExternalServerDefault),
      clearExternalServer("ExternalServerLinks::clear", clearExternalServerDefault),
      pendingShareToken("ShareLinks::pendingToken", pendingShareDefault),
      checkLoginApproval("LoginApprovalPending::check", done),
      openPurchaseEntry("openPurchaseEntry", [](std::string, std::string, std::string) { return done(); }),
      wirePushHooks("MyAPI::pushHooks", [] {}),
      recordDiagnostic("ClientDiagnostics::record", recordDiagnosticDefault),
      flushTelemetry("TrialOfferAnalytics::flush", [] { return TrialOfferAnalytics::flush(); }),
      refreshReminders("ReminderScheduler::refresh", [] {}),
      refreshInbox("InboxSync::refresh", done),
      homePage("HomePage", [] { return Widget(); }),
      giftRedeemPage("GiftRedeemPage", noWidget),
      businessAcceptPage("BusinessAcceptPage", noWidget),
      deviceLinkPage("DeviceLinkPage", noWidget),
      externalServerImportPage("ExternalServerImportPage", noWidget),
      acceptSharePage("AcceptSharePage", noWidget),
      freeVpnPage("FreeVpnPage", noWidget),
      diagnosticInteractions("DiagnosticInteractions", [](Widget child) { return child; }),
      blockedSiteNotice("BlockedSiteNotice", [](Widget child) { return child; }),
      oskelWorkspace("OskelWorkspace", [](Widget child) { return child; }),
      navigatorObservers("navigatorObservers", navigatorObserversDefault) {}

StartupSeams::~StartupSeams() = default;

const std::vector<std::string>& StartupSeams::calls() { return log(); }
void StartupSeams::clearCalls() { log().clear(); }

void StartupSeams::resetForTest() {
  slot() = std::make_unique<StartupSeams>();
  log().clear();
}

StartupSeams& startupSeams() {
  auto& s = slot();
  if (!s) s = std::make_unique<StartupSeams>();
  return *s;
}

GlobalKey& oskelNavigatorKey() {
  static GlobalKey key("oskelNavigatorKey");
  return key;
}

}  // namespace quelvo

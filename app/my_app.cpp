/*
 * Builds the frame around the application's pages and opens pages for links that arrive from
 * outside. Each kind of link has a pending value in startupSeams(): initState subscribes to it,
 * and an opener coroutine turns the value into a page on the root navigator, with one busy flag
 * per kind so that two runs don't open it at once. The same state follows the application's life
 * cycle, where hidden stops the token refresh timer and resumed starts it again. The openers may
 * outlive the state, so they test an alive token before they touch members after a wait.
 */
#include "my_app.h"

#include <functional>
#include <map>
#include <set>
#include <string>

#include "channels/app_lifecycle.h"
#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/app_locale.h"
#include "localization/native_menus_locale.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "pages/home/home_page.h"
#include "services/ga4_app_instance.h"
#include "services/install_attribution.h"
#include "services/my_api/client_diagnostics.h"
#include "services/page_route_args.h"
#include "services/startup/cli_control_server.h"
#include "services/startup/startup_seams.h"
#include "services/startup/startup_state.h"
#include "services/startup/startup_steps.h"
#include "utils/app_routes.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/fold_aware_media_query.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/tv/tv_shell.h"

namespace quelvo {
namespace {
constexpr uint32_t kDeepPurple = 0x673AB7;
constexpr Logger kLinkLog("LINKS");

// The names are looked up by the enum's numeric value, so their order must match the declaration
// of AppLifecycleState: value 2 gives "hidden". A value of 4 or more gives "unknown".
std::string stateName(AppLifecycleState s) {
  static constexpr MemberNames<4> kNames{"resumed", "inactive", "hidden", "detached"};
  return std::string(memberName(kNames, s, "unknown"));
}

// Fields not set here keep the defaults of ThemeData.
ThemeData darkTheme() {
  ThemeData t;
  t.primary = Color::rgb(0xD0BCFF);
  t.onPrimary = Color::rgb(0x381E72);
  t.surface = Color::rgb(0x141218);
  t.onSurface = Color::rgb(0xE6E0E9);
  t.muted = Color::rgb(0xCAC4D0);
  t.outline = Color::rgb(0x938F99);
  // Copies the value set above, so it has to come after onSurface.
  t.text.color = t.onSurface;
  (void)kDeepPurple;  // the seed of this scheme
  return t;
}

// Hands the interface language to the native menus on every change.
class NativeMenusLocaleScope : public StatelessWidget {
 public:
  explicit NativeMenusLocaleScope(Widget c) : child(std::move(c)) {}
  Widget child;
  Widget build(BuildContext& context) const override {
    // Static, so one object serves all rebuilds of this widget.
    static NativeMenusLocale menus;
    menus.localeChanged(LocaleTag::parse(localeOf(context).locale));
    return child;
  }
};

// A link whose page does not exist here is reported once and dropped.
template <class Args>
Task<std::any> openLinkPage(NavigatorState& navigator, const char* route, Args args) {
  if (!pages().has(route)) {
    static std::set<std::string> reported;
    // insert().second is true only for a route not yet in the set, so the warning appears once per
    // route, while the empty result is returned every time.
    if (reported.insert(route).second) kLinkLog.warn("{}: no page for the link, dropped", route);
    co_return std::any();
  }
  // Numbered, so that a page opened twice shows as twice (equal lines are throttled).
  static std::map<std::string, int> opened;
  // A new route starts at 0 and the increment comes first, so the first opening logs 1 and the
  // next one 2. The count is per route, whatever value the link carries.
  kLinkLog.info("opens {} ({})", route, ++opened[route]);
  auto pushed = pages().openOn(navigator, route, args);
  co_return co_await pushed;
}

// The page of a link that waits for the navigator, opened with the link's value.
template <class Args>
std::function<Task<std::any>(NavigatorState&, const std::string&)> linkPage(const char* route) {
  // Captures the pointer and not the text, so route has to outlive the returned function; the
  // callers pass route constants. Args must be constructible in braces from one string.
  return [route](NavigatorState& navigator, const std::string& value) {
    return openLinkPage(navigator, route, Args{value});
  };
}

// Clears a busy flag on every way out.
struct BusyFlag {
  BusyFlag(bool& f, Alive a) : flag(f), alive(std::move(a)) { flag = true; }
  ~BusyFlag() {
    // The coroutine that holds this object may end after the state was destroyed. The reference
    // would then dangle, so it is written only while the state is alive.
    if (alive) flag = false;
  }
  bool& flag;
  Alive alive;
};

class MyAppState : public State<MyApp> {
 public:
  // Listeners are subscribed first, then the openers are called directly for values that were
  // already pending. Purchase, invitation and gift start at once, because they wait for the
  // navigator themselves. The others run after the first frame; the share opener depends on that,
  // since it gives up when there is no navigator yet.
  void initState() override {
    auto& s = startupSeams();
    if (auto lifecycle = platformService<AppLifecycle>()) {
      lifecycle_ = lifecycle;
      lifecycleSub_ = lifecycle->addStateListener(
          [this](AppLifecycleState st) { didChangeAppLifecycleState(st); });
    }
    subs_.push_back(
        s.freeVpnLinkPending.addListener([this] { spawn(_openFreePage(), "free page"); }));
    _wirePushSignOut();
    _startTokenRefreshTimer();
    subs_.push_back(s.shareTokenPending.addListener([this] {
      _onPendingLink(startupSeams().shareTokenPending, &MyAppState::_openPendingShare, "share");
    }));
    subs_.push_back(s.externalServerPending.addListener([this] {
      _onPendingLink(startupSeams().externalServerPending, &MyAppState::_openPendingExternalServer,
                     "external server");
    }));
    subs_.push_back(s.businessInvitePending.addListener([this] { _onBusinessInvite(); }));
    subs_.push_back(
        s.purchaseLinkPending.addListener([this] { spawn(_openPurchaseLink(), "purchase link"); }));
    spawn(_openPurchaseLink(), "purchase link");
    spawn(_openPendingBusinessInvite(), "business invitation");
    subs_.push_back(s.giftCodePending.addListener([this] {
      _onPendingLink(startupSeams().giftCodePending, &MyAppState::_openPendingGift, "gift");
    }));
    spawn(_openPendingGift(), "gift");
    subs_.push_back(s.deviceLinkCodePending.addListener([this] {
      _onPendingLink(startupSeams().deviceLinkCodePending, &MyAppState::_openPendingDeviceLink,
                     "device link");
    }));
    addPostFrameCallback([this, alive = alive()] {
      // The state may be gone by the time the frame is done, so alive is tested before this is
      // used.
      if (!alive) return;
      spawn(_openFreePage(), "free page");
      spawn(_openPendingShare(), "share");
      spawn(_openPendingExternalServer(), "external server");
      spawn(_openPendingDeviceLink(), "device link");
      spawn(startupSeams().checkLoginApproval(), "login approval");
      startupSeams().initTray(desktopLaunchArgs());
    });
  }

  // The listeners hold a bare this, so their subscriptions are dropped here, before the state is
  // destroyed.
  void dispose() override {
    lifecycleSub_.reset();
    subs_.clear();
    tokenTimer_.cancel();
  }

  Widget build(BuildContext&) override {
    auto& s = startupSeams();
    AppLocale::update(Translations::locale());
    Widget home = s.homePage();
    // A seam that returns no home page leaves the choice to MakeHomePage().
    if (!home) home = MakeHomePage();
    Widget navigator =
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [home](BuildContext&, const RouteSettings&) { return home; }}},
                   .observers = s.navigatorObservers(),
                   .root = true});
    // The root snack-bar host, so a page's notices show wherever no nearer host is.
    navigator = SnackBarHost(navigator, true);
    // From the outside in, around every page.
    Widget frame =
        s.blockedSiteNotice(s.oskelWorkspace(MakeTvShell(navigator, kTvShellMaxContentWidth)));
    // Each step wraps the result of the one before, so the last call is the outermost: the theme
    // encloses all the others. A wrapper moved up would end up inside those that now come before
    // it.
    frame = Stack({PositionedFill(frame)}, {.fit = StackFit::expand});
    frame = s.diagnosticInteractions(frame);
    frame = make<NativeMenusLocaleScope>(frame);
    frame = FoldAwareMediaQuery(frame);
    return Provide(darkTheme(), frame);
  }

  // A return from hidden counts for more than a return from inactive. Hidden, then resumed records
  // an app open and reports attribution; inactive, then resumed does neither, but still flushes
  // telemetry, restarts the timer, resets the back-off and refreshes reminders and inbox.
  void didChangeAppLifecycleState(AppLifecycleState state) {
    auto& s = startupSeams();
    s.recordDiagnostic("app_lifecycle", {{"state", stateName(state)}});
    switch (state) {
      case AppLifecycleState::resumed: {
        // Kept in a local because the member is reset at once, while the attribution reports
        // further down still need the old value.
        const bool wasInBackground = _wasInBackground;
        if (_wasInBackground) {
          _wasInBackground = false;
          spawn(s.recordAppOpen(false), "app open");
        }
        spawn(s.flushTelemetry(), "telemetry flush");
        _startTokenRefreshTimer();
        s.resetApiBackoff("resume");
        s.refreshReminders();
        spawn(s.registerPushIfSignedIn(), "push registration");
        s.siteEndpointForgetChoice();
        if (wasInBackground) {
          spawn(AppleAdsAttribution::reportIfSignedIn(), "attribution");
          spawn(Ga4AppInstance::reportIfSignedIn(), "attribution");
        }
        spawn(s.refreshInbox(), "inbox");
        spawn(s.checkLoginApproval(), "login approval");
        break;
      }
      case AppLifecycleState::hidden:
        // Stays set until the next resumed, so an inactive state in between doesn't lose it.
        _wasInBackground = true;
        tokenTimer_.cancel();
        break;
      case AppLifecycleState::detached:
        MacosCliControlServer::stop();
        break;
      case AppLifecycleState::inactive:
        break;
    }
  }

  // Routes pushed by the platform never navigate.
  bool didPushRouteInformation(const std::string&) { return true; }

 private:
  void _wirePushSignOut() { startupSeams().wirePushHooks(); }

  // Cancels first, so a resumed state without a hidden one before it replaces the running timer
  // instead of adding a second. The period starts anew: a resume 800 s into it puts the next
  // refresh 840 s after the resume, not 40 s.
  void _startTokenRefreshTimer() {
    tokenTimer_.cancel();
    tokenTimer_ = scheduler().periodic(kTokenRefreshPeriod, [] {
      spawn(ClientDiagnostics::background([] { return refreshTokenOnce(); }), "token refresh");
    });
  }

  void showWindowIfTray() {
    auto& s = startupSeams();
    if (s.trayReady()) s.showWindow();
  }

  // A link came in: the window comes back from the tray, and the link's page opens while the
  // link is still pending.
  void _onPendingLink(const PendingText& pending, Task<void> (MyAppState::*open)(),
                      const char* what) {
    if (!pending.value()) return;  // a link taken off the list brings nothing back
    showWindowIfTray();
    spawn((this->*open)(), what);
  }
  void _onBusinessInvite() { spawn(_openPendingBusinessInvite(), "business invitation"); }

  // The pattern of the openers that wait for the navigator; answers the value it opened.
  Task<std::optional<std::string>> openWaiting(
      bool& busy, Seam<Task<std::optional<std::string>>()>& source,
      std::function<Task<std::any>(NavigatorState&, const std::string&)> open) {
    // Tested and then set with no wait in between, so two calls can't both pass. The second one
    // answers none and doesn't read the source.
    if (busy) co_return std::nullopt;
    auto alive = this->alive();
    BusyFlag flag(busy, alive);
    auto value = co_await source();
    // The wait may outlast the state; alive is a local copy, so it can be tested even then.
    if (!alive || !value) co_return std::nullopt;
    NavigatorState* navigator = co_await navigatorWhenReady(oskelNavigatorKey());
    if (!alive || !navigator) co_return std::nullopt;
    // The busy flag lives to the end of this coroutine, so it stays set until the pushed page's
    // task is done.
    auto pushed = open(*navigator, *value);
    co_await pushed;
    co_return value;
  }

  // A link page that only waits for the navigator and opens with the link's value.
  template <class Args>
  Task<void> openWaitingPage(bool& busy, Seam<Task<std::optional<std::string>>()>& source,
                             const char* route) {
    (void)co_await openWaiting(busy, source, linkPage<Args>(route));
  }

  // Gift, invitation and device link share this pattern and differ in flag, source, argument type
  // and route. These openers are no coroutines themselves; they hand on the task made by
  // openWaitingPage.
  Task<void> _openPendingGift() {
    return openWaitingPage<GiftRedeemArgs>(_openingGift, startupSeams().pendingGift,
                                           kGiftRedeemRoute);
  }
  Task<void> _openPendingBusinessInvite() {
    return openWaitingPage<LinkPageArgs>(
        _openingBusinessInvite, startupSeams().pendingBusinessInvite, kBusinessInvitationRoute);
  }
  Task<void> _openPendingDeviceLink() {
    return openWaitingPage<LinkPageArgs>(_openingDeviceLink, startupSeams().pendingDeviceLink,
                                         kDeviceLinkRoute);
  }
  // Clears the pending server once its page is done, but only if it is still the one that was
  // opened. If "a" was opened and "b" arrived meanwhile, the second read gives "b", the comparison
  // fails and "b" stays pending.
  Task<void> _openPendingExternalServer() {
    auto& s = startupSeams();
    auto alive = this->alive();
    auto opened = co_await openWaiting(_openingExternalServer, s.pendingExternalServer,
                                       linkPage<LinkPageArgs>(kExternalServerImportRoute));
    if (!alive || !opened) co_return;
    auto now = co_await startupSeams().pendingExternalServer();
    if (now != opened) co_return;
    auto clear = startupSeams().clearExternalServer();
    co_await clear;
  }

  // Takes the navigator as it is instead of waiting for it. Without one it returns, and it never
  // clears the token itself; the share page does that when the user accepts or dismisses.
  Task<void> _openPendingShare() {
    if (_openingShare) co_return;
    auto alive = this->alive();
    auto token = co_await startupSeams().pendingShareToken();
    // The flag is set only further down, so two calls may both be waiting for the token. The
    // second test of the flag lets just one of them go on.
    if (!alive || !token || _openingShare) co_return;
    NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
    if (!navigator) co_return;
    BusyFlag flag(_openingShare, alive);
    auto pushed = openLinkPage(*navigator, kAcceptShareRoute, AcceptSharePageArgs{*token});
    co_await pushed;
  }

  Task<void> _openPurchaseLink() {
    auto& s = startupSeams();
    if (_openingPurchaseLink || !s.purchaseLinkPending.value()) co_return;
    showWindowIfTray();
    auto alive = this->alive();
    {
      // The block ends the flag's life before the last check of this method. Were the flag still
      // set there, the spawned call could return at its first test, and a link that came in while
      // the page was open would stay unopened.
      BusyFlag flag(_openingPurchaseLink, alive);
      NavigatorState* navigator = co_await navigatorWhenReady(oskelNavigatorKey());
      if (!alive || !navigator) co_return;
      // Read after the wait for the navigator, so the newest link wins. It is set to none before
      // its page opens, which keeps it from opening twice.
      auto link = startupSeams().purchaseLinkPending.value();
      if (!link) co_return;
      startupSeams().purchaseLinkPending.setValue(std::nullopt);
      if (!oskelNavigatorKey().currentElement()) co_return;
      auto open = startupSeams().openPurchaseEntry(link->entry, link->source, link->link);
      co_await open;
      if (!alive) co_return;
    }
    if (startupSeams().purchaseLinkPending.value()) spawn(_openPurchaseLink(), "purchase link");
  }

  // Runs on changes of the pending flag and after the first frame. With the flag false it does
  // nothing, so the reset below doesn't open the page again.
  Task<void> _openFreePage() {
    auto& s = startupSeams();
    if (_openingFreePage || !s.freeVpnLinkPending.value()) co_return;
    auto alive = this->alive();
    BusyFlag flag(_openingFreePage, alive);
    NavigatorState* navigator = co_await navigatorWhenReady(oskelNavigatorKey());
    if (!alive || !navigator) co_return;
    startupSeams().freeVpnLinkPending.setValue(false);
    // With an element mounted under the navigator key the free tab opens through the purchase
    // entry; otherwise the free page is pushed on the navigator found above.
    if (oskelNavigatorKey().currentElement()) {
      auto open = startupSeams().openPurchaseEntry(kFreeTabEntry, "free_link", "");
      co_await open;
    } else {
      auto pushed = openLinkPage(*navigator, kFreeVpnRoute, FreeVpnPageArgs{"deeplink"});
      co_await pushed;
    }
  }

  std::shared_ptr<AppLifecycle> lifecycle_;
  Subscription lifecycleSub_;
  std::vector<Subscription> subs_;
  ScopedTimer tokenTimer_;
  // One flag per kind of link, so an open gift page doesn't hold back a share. They are set and
  // cleared through BusyFlag.
  bool _openingExternalServer = false;
  bool _openingFreePage = false;
  bool _openingPurchaseLink = false;
  bool _openingShare = false;
  bool _openingDeviceLink = false;
  bool _openingGift = false;
  bool _openingBusinessInvite = false;
  bool _wasInBackground = false;
};

}  // namespace

std::unique_ptr<StateBase> MyApp::createState() const { return std::make_unique<MyAppState>(); }

Widget MakeMyApp() { return make<MyApp>(); }

}  // namespace quelvo

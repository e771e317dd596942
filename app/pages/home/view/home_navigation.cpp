/*
 * Opens the pages reached from home as coroutines that suspend until the page closes, then apply
 * its answer through reloads, protocol switches or model changes. Home is a raw pointer that may
 * die during a wait, so these flows take its alive token beforehand and test it before touching
 * home again. Account scopes and the error origin play the same part for the session: an answer
 * that comes back under another account is dropped.
 */
#include "pages/home/view/home_navigation.h"

#include <algorithm>
#include <string>

#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/protocol_row.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/text.h"

namespace quelvo {

// The pointer form of any_cast yields null on a type mismatch, so an empty answer or an unexpected
// type ends as none instead of throwing. A string literal put in std::any is stored as const
// char*, hence the separate case beside std::string.
SettingsResultStrength settingsResultStrengthOf(const std::any& answer) {
  if (const auto* b = std::any_cast<bool>(&answer)) {
    return *b ? SettingsResultStrength::restart : SettingsResultStrength::none;
  }
  std::string text;
  if (const auto* s = std::any_cast<std::string>(&answer)) text = *s;
  if (const auto* c = std::any_cast<const char*>(&answer)) text = *c ? *c : "";
  if (text == "location_changed") return SettingsResultStrength::locationChanged;
  if (text == "ip_family_changed") return SettingsResultStrength::ipFamilyChanged;
  return SettingsResultStrength::none;
}

// Compares the enumerators' numbers, so their order in the header matters: ipFamilyChanged (1)
// followed by locationChanged (2) gives locationChanged, and a later ipFamilyChanged leaves it
// there.
SettingsResultStrength mergeServiceSettingsResult(SettingsResultStrength collected,
                                                  SettingsResultStrength next) {
  return static_cast<int>(next) > static_cast<int>(collected) ? next : collected;
}

Task<void> openAuthPage(HomePageState* home, bool signUp, std::optional<LoginAutoStart> autoStart) {
  if (!home->mounted()) co_return;
  // One sign-in page at a time: a second press (a double click, or a press while the first page
  // is still sliding in) opens nothing more.
  static const HomePageState* opening = nullptr;
  if (opening == home) co_return;
  opening = home;
  // Clears the mark on every way out, including when the suspended coroutine is destroyed;
  // otherwise this home could not open sign-in again. The comparison keeps it from clearing a mark
  // that another home has set since. The pointer is only compared, so it may outlive its home.
  struct Done {
    const HomePageState* home;
    ~Done() {
      if (opening == home) opening = nullptr;
    }
  } done{home};
  const Alive alive = home->alive();
  auto pushed = signUp ? pages().open(home->context(), kSignUpPageRoute, SignupPageArgs{})
                       : pages().open(home->context(), kLoginPageRoute,
                                      LoginPageArgs{.autoStart = autoStart});
  (void)co_await pushed;
  // The token must be tested first, because home->mounted() would already read a destroyed object.
  if (!alive || !home->mounted()) co_return;
  auto reload = home->_resetRuntimeServicesAndReload();
  co_await reload;
}

// Reloads for any strength: none and locationChanged pass false for both flags, while restart and
// ipFamilyChanged each set their own.
Task<void> handleServerSettingsResult(HomePageState* home, SettingsResultStrength result) {
  if (!home->mounted()) co_return;
  auto reload = home->_resetRuntimeServicesAndReload(
      result == SettingsResultStrength::restart, result == SettingsResultStrength::ipFamilyChanged);
  co_await reload;
}

// The scope is copied into the arguments and the callback, so loadedUnder need only be valid
// during this call. With no scope, isCurrent answers false, not nullopt.
ServerSettingsPageArgs serverSettingsArgsFor(ActiveServicePtr service,
                                             const AccountRequestScope* loadedUnder) {
  ServerSettingsPageArgs args{.service = std::move(service)};
  // The page's work belongs to the account the service was loaded under; without one, to none.
  std::optional<AccountRequestScope> scope;
  if (loadedUnder) scope = *loadedUnder;
  args.accountScope = scope;
  args.isCurrent = [scope]() -> std::optional<bool> { return scope && scope->isCurrent(); };
  return args;
}

Task<void> openServerSettings(HomePageState* home, ActiveServicePtr service) {
  if (!service || !home->mounted()) co_return;
  const Alive alive = home->alive();
  if (service->isFree()) {
    if (!pages().has(kFreeVpnRoute)) co_return;
    auto pushed = pages().open(home->context(), kFreeVpnRoute, FreeVpnPageArgs{kFreePagePlacement});
    (void)co_await pushed;
    if (!alive || !home->mounted()) co_return;
    // The free page may have changed what is available, so that is loaded first, then the
    // services, and only then is the list epoch raised. Home is tested again after each wait.
    auto free = home->_loadFreeAvailable();
    co_await free;
    if (!alive || !home->mounted()) co_return;
    auto reload = home->_resetRuntimeServicesAndReload();
    co_await reload;
    if (!alive || !home->mounted()) co_return;
    home->rebuild([home] { ++home->model().selection._listEpoch; });
    co_return;
  }
  const AccountRequestScope* own = home->model().selection._serviceScopes.find(service);
  // A service with no recorded scope is checked against the session at opening time, yet the page
  // is still given own, so it receives no scope in that case. own points into the model's map and
  // is not read after the page opens.
  const AccountRequestScope check = own ? *own : MyAPI::captureAccountRequestScope();
  if (!check.isCurrentNativeSession()) co_return;
  auto pushed =
      pages().open(home->context(), kServerSettingsPageRoute, serverSettingsArgsFor(service, own));
  const std::any answer = co_await pushed;
  // If the session changed while the page was open, its answer concerns the former account and
  // must not reload this one.
  if (!alive || !home->mounted() || !check.isCurrentNativeSession()) co_return;
  auto handled = handleServerSettingsResult(home, settingsResultStrengthOf(answer));
  co_await handled;
}

// The list and selection are emptied before the disconnect starts, so home no longer offers the
// old account's services while the tunnel goes down. The disconnect is spawned because this
// callback cannot wait, and only when the state is connect.
void onSignedOutFromSettings(HomePageState* home) {
  if (!home->mounted()) return;
  home->rebuild([home] {
    auto& m = home->model();
    m.services._servicesLoading = false;
    m.selection._selectedService.reset();
    m.services._services.clear();
  });
  if (home->model().connect.connectState != ConnectState::connect) return;
  spawn(home->_disconect({.source = DisconnectSource::app}), "signed out disconnect");
}

Task<void> openSettingsFromHome(HomePageState* home) {
  if (!home->mounted()) co_return;
  const Alive alive = home->alive();
  // Captured before the page opens, so that a change of origin during the visit stops the reload
  // below.
  const HomeErrorOriginPtr origin = HomeErrorOrigin::capture();
  // The page can call this after home is gone, so the token travels with the pointer.
  const SettingsPageArgs settings{.onLoggedOut = [home, alive] {
    if (alive) onSignedOutFromSettings(home);
  }};
  auto pushed = pages().open(home->context(), kSettingsPageRoute, settings);
  (void)co_await pushed;
  if (!alive || !home->mounted() || !origin->isCurrent() || !MyAPI::auth()) co_return;
  if (!home->model().services._services.empty()) co_return;
  // The old error goes and the loading flag is set before the load starts, so the empty list shows
  // as loading and not as a stale failure.
  home->_setHomeError(std::nullopt, origin);
  home->rebuild([home] { home->model().services._servicesLoading = true; });
  auto loading = home->_loadActiveServers();
  co_await loading;
}

Task<void> openTvProtocolChoice(HomePageState* home) {
  if (!home->mounted()) co_return;
  const auto available = home->_availableProtocols();
  if (available.empty()) co_return;
  const Alive alive = home->alive();
  const auto& m = home->model();
  const auto selected = m.connect._selectedProtocol;
  // The selected protocol may be missing from the available ones; the page then marks
  // available[0], which exists because an empty list returned above.
  const bool listed = std::find(available.begin(), available.end(), selected) != available.end();
  TvProtocolPageArgs args{.protocols = available,
                          .current = listed ? selected : available[0],
                          .automatic = !home->engine().preferredProtocol().has_value(),
                          .tunnelUp = m.connect.connectState == ConnectState::connect,
                          .labelBuilder = [](VPNProtocolType p) {
                            return protocolLabel(p, {.size = 17, .color = Colors::white});
                          }};
  auto choosing = homeSeams().tvProtocolPage(&home->context(), std::move(args));
  const std::optional<TvProtocolChoice> choice = co_await choosing;
  if (!alive || !home->mounted() || !choice) co_return;
  if (choice->protocol) {
    AppActionEvents::setting("protocol", std::string(wireName(*choice->protocol)));
    auto picking = home->_customerPicksProtocol(*choice->protocol);
    co_await picking;
    co_return;
  }
  AppActionEvents::setting("protocol", std::string("auto"));
  // The remembered protocol is cleared before the automatic one is worked out, and the available
  // list is asked for again because it may have changed while the page was open.
  home->engine().clearPreferredProtocol();
  const auto automatic = home->_automaticProtocol(home->_availableProtocols());
  if (!automatic) {
    home->rebuild();
    co_return;
  }
  // customerChoice is false so the switch does not count as a pick, which would contradict the
  // preference just cleared.
  auto switching = home->_switchProtocol(*automatic, {.customerChoice = false});
  co_await switching;
}

}  // namespace quelvo

/*
 * Runs the tray menu's commands on home and hands the tray a snapshot of home's state. A command
 * first returns the navigator to its first page, then branches on its key: tunnel items sync the
 * live status and press the main button, "choose" opens the sheet, and the others push a page. In
 * the other direction, _syncDesktopTray gathers connection, error, selection and sign-in facts
 * into one status. Both directions depend on the home context being alive, which is tested again
 * after the waits that are followed by more use of it.
 */
#include "pages/home/home_tray.h"

#include <algorithm>

#include "localization/locale_tag.h"
#include "models/service_location_label.h"
#include "pages/home/view/home_view_facts.h"
#include "pages/settings/settings_seams.h"
#include "pages/tray/desktop_tray_page.h"
#include "services/my_api/my_api.h"
#include "services/tray/desktop_tray.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// The tunnel's service when home lists it, else the selected one.
ActiveServicePtr shownService(HomeContext& ctx) {
  const auto& m = ctx.model();
  // The engine may run a service that home's list does not hold, for instance before the list has
  // loaded. The search then fails and the selection is used, which may itself be null.
  if (const auto active = ctx.engine().activeServiceId()) {
    const auto& list = m.services._services;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& s) { return s && s->id == *active; });
    if (it != list.end()) return *it;
  }
  return m.selection._selectedService;
}

std::string placeLabel(const ActiveServicePtr& service, const std::string& language) {
  if (!service) return "";
  // Labels are made for a list, so the single service is wrapped in one and the first label is
  // taken. A label with name "Germany" and city "Berlin" gives "Germany · Berlin"; without a city
  // just the name remains.
  const auto labels = serviceLocationLabels({service}, language);
  if (labels.empty()) return "";
  const auto& label = labels.front();
  return label.city ? label.name + " · " + *label.city : label.name;
}

}  // namespace

// The enum value names the present state, not the action: connect means the tunnel is up, so
// "vpn_disconnect" fits it. Unknown keys fit nothing.
bool trayItemFits(const std::string& key, ConnectState state) {
  if (key == "vpn") return true;
  if (key == "vpn_disconnect") return state == ConnectState::connect;
  if (key == "vpn_cancel") return state == ConnectState::connecting;
  if (key == "vpn_connect") return state == ConnectState::disconnect;
  return false;
}

Task<void> HomeTray::_trayAction(std::string key) { return trayAction(&ctx_, std::move(key)); }

// Static and given the context pointer, so the coroutine does not touch the HomeTray object after
// a wait.
Task<void> HomeTray::trayAction(HomeContext* ctx, std::string key) {
  const Alive alive = ctx->alive();
  void* mounted = ctx->buildContext();
  if (!alive || !mounted) co_return;
  if (NavigatorState* navigator = navigatorOf(*static_cast<BuildContext*>(mounted))) {
    navigator->popUntilFirst();
  }

  if (key == "vpn" || key.rfind("vpn_", 0) == 0) {
    const auto syncing = ctx->_syncLiveTunnelStatus();
    co_await syncing;
    // The sync suspends, and home may have been closed meanwhile, so both tests are repeated
    // before the model is read.
    if (!alive || !ctx->buildContext()) co_return;
    // The menu may be older than the tunnel's state. If "vpn_disconnect" is clicked after the
    // tunnel has dropped, the sync shows disconnect, the item no longer fits, and the press that
    // would have started a new connection is skipped.
    if (!trayItemFits(key, ctx->model().connect.connectState)) co_return;
    const auto pressing = ctx->_pressConnectButton();
    co_await pressing;
    co_return;
  }
  if (key == "choose") {
    // The hook is copied before it is called, and an empty one ends the action.
    const auto motion = ctx->model().hooks._animateSheet;
    if (!motion) co_return;
    const auto opening = motion(true);
    co_await opening;
    co_return;
  }

  // No wait lies between the mounted test above and this use on the page branches.
  auto& at = *static_cast<BuildContext*>(mounted);
  Task<std::any> pushed;
  if (key == "settings") {
    pushed = pages().open(at, kTraySettingsRoute);
  } else if (key == "inbox") {
    pushed = pages().open(at, kAnnouncementsPageRoute);
  } else {
    // Any key not handled above ends up here, on the support page with the connection category.
    pushed = pages().open(
        at, kSupportPageRoute,
        SupportPageArgs{
            .source = "app_support", .prefilledText = "", .category = SupportCategory::connection});
  }
  (void)co_await pushed;
}

void HomeTray::_syncDesktopTray(const std::string& languageCode) {
  if (!DesktopTray::supported() || !ctx_.alive()) return;
  const LocaleTag tag = LocaleTag::parse(languageCode);
  // A regional code is cut to its language, so "pt-BR" becomes "pt"; a code that does not parse is
  // used unchanged.
  const std::string language = tag.empty() ? languageCode : tag.languageCode;
  const auto& m = ctx_.model();
  const auto& c = m.connect;
  const bool signedIn = MyAPI::auth();
  TrayHomeStatus status;
  status.killSwitchBlocked = c._killSwitchBlocked;
  status.mainActionEnabled = isMainActionEnabled(homeActionFacts(ctx_, signedIn));
  status.busy = c.connectState == ConnectState::connecting || c._connectInFlight || c._switching;
  status.error = m.error._homeError.has_value();
  status.serviceLabel = placeLabel(shownService(ctx_), language);
  status.protocolLabel = std::string(displayLabel(c._selectedProtocol));
  // Differs from busy: a press not yet carried out and a recovering tunnel count as pending, while
  // a plain connecting state does not.
  status.pending = c._connectPressed || c._switching || m.follow._tunnelHealthInRecovery ||
                   c._reconnectingInPlace;
  status.signedIn = signedIn;
  status.inboxItem = pages().has(kAnnouncementsPageRoute);
  status.helpItem = pages().has(kSupportPageRoute);
  DesktopTray::instance().update(status);
}

}  // namespace quelvo

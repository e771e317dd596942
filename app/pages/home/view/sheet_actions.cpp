// The taps of the location sheet's contents that open other pages: the trial, a purchase with a
// promo code, the share-load settings and the shared service's location page.
#include "localization/translations.h"
#include "pages/change_location/change_location_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/sheet_contents.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "services/purchase_entry_router.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/notice_impression.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// Without a snack bar host near the page the notice is dropped silently. The same text serves as
// the plain message and as the visible content.
void showOfferChanged(HomePageState& h) {
  SnackBarHostState* bars = nearestSnackBars(h.context());
  if (!bars) return;
  const std::string text = tr("store_offer_changed");
  SnackBarOptions options;
  options.key = Key("home-offer-changed");
  options.message = text;
  options.content = NoticeImpression({.reason = "snackbar_message",
                                      .severity = "info",
                                      .presentation = "snackbar",
                                      .child = Text(text)});
  bars->show(std::move(options));
}
}  // namespace

// The work runs in a static coroutine that gets this and its lifetime token as arguments, so after
// a suspension it can test the token before it touches the object.
Task<void> HomeSheetContents::_openTrial(std::string source) {
  return openTrialRun(this, guard_.token(), std::move(source));
}

Task<void> HomeSheetContents::openTrialRun(HomeSheetContents* self, Alive alive,
                                           std::string source) {
  // A second tap while the offer is still loading is dropped here.
  if (self->_trialOpening) co_return;
  self->_trialOpening = true;
  HomePageState* home = self->home_;
  // The sheet contents and the home page have separate tokens. Both objects are used after the
  // awaits, so both tokens are tested each time.
  const Alive homeAlive = home->alive();
  auto& seams = homeViewSeams();
  if (const auto& offer = home->model().trial._windowTrialOffer) {
    seams.recordTrialOffer("trial_offer_started", *offer, std::nullopt);
  }
  // Scope and revision are taken before the load, so that a change of account during the wait can
  // be noticed afterwards.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const int64_t revision = MyAPI::accountRevision().value();
  const auto loading = seams.loadWindowOffer();
  const std::optional<nlohmann::json> offer = co_await loading;
  // The tokens come first in the test because home may be gone, and then even mounted() must not
  // be called.
  if (!alive || !homeAlive || !home->mounted()) co_return;
  // Cleared before the ownership test so that a later tap works.
  self->_trialOpening = false;
  // An offer loaded for an earlier session or account revision is discarded before it reaches the
  // model.
  if (!scope.isCurrentNativeSession() || !MyAPI::auth() ||
      MyAPI::accountRevision().value() != revision) {
    co_return;
  }
  // An empty result is stored as well, which removes the trial from the cards and strips built
  // from this field.
  home->rebuild([&] { home->model().trial._windowTrialOffer = offer; });
  if (!offer) {
    showOfferChanged(*home);
    co_return;
  }
  // The lambda is not a coroutine itself. It passes its captures by value to openTrialLocations,
  // whose own frame then keeps them across suspensions.
  std::function<Task<void>()> locations = [self, alive, o = *offer, scope] {
    return openTrialLocations(self, alive, o, scope);
  };
  const auto cart = home->_nopay().openTestCart(
      &home->context(), {.fallback = locations, .source = source, .trialOffer = *offer});
  const bool took = co_await cart;
  if (!alive || !homeAlive || !home->mounted()) co_return;
  // The cart returned false, so the location page is opened from here, and the reloads below wait
  // until it has closed.
  if (!took) {
    const auto list = locations();
    co_await list;
    if (!alive || !homeAlive || !home->mounted()) co_return;
  }
  const auto reload = home->_loadActiveServers();
  co_await reload;
  if (!alive || !homeAlive || !home->mounted()) co_return;
  const auto trial = home->_loadTrialOffer();
  co_await trial;
}

Task<void> HomeSheetContents::openTrialLocations(HomeSheetContents* self, Alive alive,
                                                 nlohmann::json offer, AccountRequestScope scope) {
  (void)offer;  // the location page reads the loaded offer from the trial module
  // The token is tested before self is dereferenced, since this can be started long after the tap.
  if (!alive || !self->home_->mounted()) co_return;
  HomePageState* home = self->home_;
  const PurchaseCatalogRequest trial{
      .accountScope = scope, .trialOffer = true, .proceedAtOnce = true};
  auto pushed = pages().open(home->context(), kPurchaseTrialRoute, trial);
  (void)co_await pushed;
}

// Code and source are taken by value because the caller's strings may be gone once the coroutine
// suspends.
Task<void> HomeSheetContents::_openFreePersonalWithPromo(std::string code, std::string source) {
  HomePageState* home = home_;
  const Alive alive = home->alive();
  const Alive mine = guard_.token();
  if (!home->mounted()) co_return;
  const HomeFreeUpsell upsell =
      homeViewSeams().freeFacts(home->model().trial).value_or(HomeFreeFacts{}).upsell;
  const auto purchase = homeViewSeams().openPurchaseWithPromo(
      &home->context(), home->alive(), std::move(code), std::move(source), upsell);
  co_await purchase;
  // The purchase result is not looked at: whatever the outcome, the services are revalidated if
  // the page and this object still live.
  if (!alive || !mine || !home->mounted()) co_return;
  const auto again = home->_revalidateActiveServersInBackground(true);
  co_await again;
}

Task<void> HomeSheetContents::_openShareLoadSettings(ActiveServicePtr service) {
  HomePageState* home = home_;
  const Alive alive = home->alive();
  if (!service || !home->mounted()) co_return;
  // A service with a recorded scope keeps it; otherwise the current account's scope is captured.
  // The own pointer is read just before the first suspension, while the copy in scope serves the
  // check afterwards.
  const AccountRequestScope* own = home->model().selection._serviceScopes.find(service);
  const AccountRequestScope scope = own ? *own : MyAPI::captureAccountRequestScope();
  if (!scope.isCurrentNativeSession()) co_return;
  auto pushed =
      pages().open(home->context(), kServerSettingsPageRoute, serverSettingsArgsFor(service, own));
  (void)co_await pushed;
  // The session may have changed while the settings page was open, and then the runtime services
  // are left as they are.
  if (!alive || !home->mounted() || !scope.isCurrentNativeSession()) co_return;
  const auto reload = home->_resetRuntimeServicesAndReload();
  co_await reload;
}

Task<void> HomeSheetContents::_openChangeLocation(ActiveServicePtr service) {
  HomePageState* home = home_;
  const Alive alive = home->alive();
  if (!service || !home->mounted()) co_return;
  ChangeLocationArgs args;
  args.service = service;
  auto pushed = pages().openFor<bool>(home->context(), kChangeLocationPageRoute, args);
  const std::optional<bool> moved = co_await pushed;
  // An empty result and false both differ from true, so closing the page without a move triggers
  // no reload.
  if (!alive || !home->mounted() || moved != true) co_return;
  const auto reload = home->_resetRuntimeServicesAndReload();
  co_await reload;
}

}  // namespace quelvo

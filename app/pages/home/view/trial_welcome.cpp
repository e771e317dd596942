/*
 * Decides when the trial welcome replaces home, builds it, and runs the one-time purchase offered
 * on it. The button callbacks hold raw pointers together with home's alive token and test the
 * token first, so a late tap does nothing. A purchase dismisses the welcome, tries the cart, opens
 * the location page if the cart answers false, and ends with a revalidation while home is still
 * mounted.
 */
#include "pages/home/view/trial_welcome.h"

#include "models/gateway_trial_offer.h"
#include "pages/change_location/change_location_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/sheet_contents.h"
#include "services/my_api/my_api.h"
#include "utils/page_registry.h"
#include "widgets/route.h"

namespace quelvo {

bool trialWelcomeTakesOver(const TrialWelcomeFacts& f) {
  if (!f.signedIn || f.servicesLoading || !f.servicesEmpty || f.homeError || f.dismissed ||
      f.trialOwnsTunnel || !f.offer) {
    return false;
  }
  const auto offer = GatewayTrialOffer::fromJson(*f.offer);
  // An offer that does not parse, or one without offerWindow, leaves home in place.
  return offer && offer->offerWindow;
}

Widget HomeTrialWelcome(HomePageState& home, HomeSheetContents& contents, bool tv) {
  HomePageState* h = &home;
  HomeSheetContents* c = &contents;
  const Alive alive = home.alive();
  const nlohmann::json offer = home.model().trial._windowTrialOffer.value_or(nlohmann::json());
  // Builds one callback per reason. The reason is kept as a bare pointer, so pass only string
  // literals.
  auto dismiss = [h, alive](const char* reason) {
    return [h, alive, reason] {
      if (alive) h->notices()._dismissTrial(reason);
    };
  };
  Widget welcome = homeViewSeams().trialWelcome(
      {.offer = offer,
       .onTry =
           [c, alive] {
             if (alive) spawn(c->_openTrial(), "trial welcome");
           },
       .onOneTime =
           [h, alive] {
             if (alive) spawn(openOneTimePurchase(h), "one-time purchase");
           },
       .onLater = dismiss("think_later"),
       .onClose = dismiss("close_button"),
       .onShown = [offer] { homeViewSeams().recordTrialOffer("trial_offer_shown", offer, {}); },
       .trialAction = home._nopay().bannerAction(static_cast<BuildContext*>(home.buildContext()))});
  return PopScope({.key = Key("home-trial-welcome"),
                   .canPop = [tv] { return tv; },
                   .onPopInvoked =
                       [h, alive, tv](bool didPop) {
                         // In TV mode the pop goes through. Elsewhere it is refused, didPop
                         // arrives as false, and the welcome is dismissed instead.
                         if (!didPop && !tv && alive) h->notices()._dismissTrial("system_back");
                       },
                   .child = std::move(welcome)});
}

namespace {

// The location page in its one-time purchase form; waits until it closes.
Task<void> openOneTimeLocations(HomePageState* home, Alive alive, AccountRequestScope scope) {
  if (!alive || !home->mounted()) co_return;
  ChangeLocationArgs args;
  args.accountScope = scope;
  args.oneTime = true;
  args.proceedAtOnce = true;
  args.freeEntryPlacement = "hidden";
  auto pushed = pages().open(home->context(), kOneTimePurchaseRoute, args);
  (void)co_await pushed;
}

}  // namespace

Task<void> openOneTimePurchase(HomePageState* home) {
  if (!home->mounted()) co_return;
  const Alive alive = home->alive();
  // Taken before the first await, so the location page gets the account scope in which the
  // purchase began.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  home->notices()._dismissTrial("one_time_purchase");
  std::function<Task<void>()> fallback = [home, alive, scope] {
    return openOneTimeLocations(home, alive, scope);
  };
  auto cart = home->_nopay().openTestCart(
      &home->context(), {.fallback = fallback, .source = "trial_banner_once", .oneTime = true});
  const bool took = co_await cart;
  // Home may have gone during the wait, so it is checked again after each await before it is used.
  if (!alive || !home->mounted()) co_return;
  if (!took) {
    auto opened = fallback();
    co_await opened;
  }
  if (!alive || !home->mounted()) co_return;
  auto revalidation = home->_revalidateActiveServersInBackground(true);
  co_await revalidation;
}

void installTrialWelcomePages(PageRegistry& pages) {
  pages.alias(kOneTimePurchaseRoute, kChangeLocationPageRoute);
}

}  // namespace quelvo

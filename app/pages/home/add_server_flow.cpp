/*
 * Takes the user from home to a new server and then refreshes home. A request for the shared tab
 * goes to the purchase, a signed-out user goes through sign-in first, and otherwise the add-server
 * page opens directly. Each of those steps runs through a replaceable seam whose default is one of
 * the small coroutines here. Whichever way was taken, the flow then reloads the free offer and the
 * services, as long as home is still alive.
 */
#include "pages/home/add_server_flow.h"

#include <any>
#include <memory>

#include "pages/login_page.h"
#include "services/my_api/my_api.h"
#include "services/purchase_entry_router.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

// Without a context nothing is opened and the task completes at once; the page's result is not
// used.
Task<void> pushAddServerPage(BuildContext* context, ChangeLocationArgs args) {
  if (!context) co_return;
  auto pushed = pages().open(*context, kAddNewServerPageRoute, args);
  co_await pushed;
}

Task<void> addServerFlowOpenSharedPurchase(BuildContext* context, Alive alive,
                                           PurchaseEntry entry) {
  auto opening = openPurchaseEntry(context, std::move(alive), std::move(entry), "home");
  co_await opening;
}

// The pointer form of any_cast gives null instead of throwing when the page closes with no result
// or one of another type, and both count as not signed in.
Task<bool> addServerSignIn(BuildContext* context) {
  if (!context) co_return false;
  auto opening = pages().open(*context, kLoginPageRoute);
  const std::any result = co_await opening;
  const bool* signedIn = std::any_cast<bool>(&result);
  co_return signedIn&&* signedIn;
}

}  // namespace

AddServerSeams::AddServerSeams()
    : openSharedPurchase("openPurchaseEntry", addServerFlowOpenSharedPurchase),
      signIn("LoginPage", addServerSignIn),
      openAddServerPage("ChangeLocationPage", pushAddServerPage) {}

void AddServerSeams::resetForTest() { renewProcessInstance<AddServerSeams>(); }

AddServerSeams& addServerSeams() { return processInstance<AddServerSeams>(); }

Task<void> AddServerFlow::_addNewServer(bool initialSharedTab) {
  const Alive alive = ctx_.alive();
  // Captured before the first await, so the check at the end compares against the account that was
  // current when the flow began.
  const auto scope = MyAPI::captureAccountRequestScope();
  auto& seams = addServerSeams();
  // The shared purchase replaces the add-server page, so on that path this stays false to the end.
  bool openPage = !initialSharedTab;
  if (initialSharedTab) {
    const FreeVpnCapabilities* free = ctx_.model().trial._freeCapabilities.get();
    const FreeUIPolicy policy = free ? free->uiPolicy : FreeUIPolicy{};
    PurchaseEntry entry{.tab = PurchaseTab::shared,
                        .term = policy.upsellDefaultTermMonths
                                    ? static_cast<int>(*policy.upsellDefaultTermMonths)
                                    : 12,
                        .promo = policy.upsellPromoCode,
                        .resumeUnpaid = true};
    // The free tariff's upsell preselects its exit when it names one; else the purchase page
    // looks the route up.
    if (free && free->upsell) {
      entry.upsell = free->upsell;
      if (!free->upsell->exitCountry.empty()) entry.exitCountry = free->upsell->exitCountry;
      if (!free->upsell->exitCity.empty()) entry.exitCity = free->upsell->exitCity;
    }
    // The country alone decides: an upsell that names just a city still leaves the route to be
    // looked up.
    entry.freeRoute = !entry.exitCountry;
    const auto purchase = seams.openSharedPurchase(static_cast<BuildContext*>(ctx_.buildContext()),
                                                   alive, std::move(entry));
    co_await purchase;
  } else if (!MyAPI::auth()) {
    const auto login = seams.signIn(static_cast<BuildContext*>(ctx_.buildContext()));
    const bool signedIn = co_await login;
    if (!alive) co_return;
    // Both are required: the page's answer and an actual session.
    openPage = signedIn && MyAPI::auth();
    if (openPage) {
      // _addServerArgs() reads the free tariff's state from the model, so it is loaded again after
      // sign-in, before the page's arguments are built.
      const auto free = ctx_._loadFreeAvailable();
      co_await free;
      if (!alive) co_return;
    }
  }
  if (openPage) {
    const auto page =
        seams.openAddServerPage(static_cast<BuildContext*>(ctx_.buildContext()), _addServerArgs());
    co_await page;
  }
  // Also reached when sign-in was given up and no page opened; the reload runs then too.
  if (!alive) co_return;
  const auto free = ctx_._loadFreeAvailable();
  co_await free;
  if (!alive) co_return;
  const auto reload = ctx_._resetRuntimeServicesAndReload();
  co_await reload;
  if (alive && scope.isCurrent()) ctx_.rebuild([&] { ++ctx_.model().selection._listEpoch; });
}

ChangeLocationArgs AddServerFlow::_addServerArgs() const {
  const HomeModel& model = ctx_.model();
  ChangeLocationArgs args;
  args.accountScope = MyAPI::captureAccountRequestScope();
  // The free tariff's policy places the entry; without capabilities it is the default (hidden).
  const FreeVpnCapabilities* capabilities = model.trial._freeCapabilities.get();
  const FreeUIPolicy policy = capabilities ? capabilities->uiPolicy : FreeUIPolicy{};
  // An open trial offer holds the free entry back until it is dismissed, unless the policy lets
  // the two show together.
  const bool trialPending =
      model.trial._windowTrialOffer && !model.trial._trialDismissed && !policy.showWithTrial;
  args.showFreeEntry = model.trial._freeReady && !model.trial._hasSavedFree &&
                       !(capabilities && capabilities->hasFreeConfig) && !trialPending &&
                       policy.locationPickerFreePosition != "hidden";
  args.freeEntryPlacement = args.showFreeEntry ? policy.locationPickerFreePosition : "hidden";
  // The entry names the free tariff's rate.
  if (capabilities) args.freeLimits = capabilities->limits;
  const ActiveServicePtr& selected = model.selection._selectedService;
  args.shared = selected && selected->serviceTier == ConsumerVpnTier::shared;
  return args;
}

}  // namespace quelvo

/*
 * Decides where a PurchaseEntry lands and opens that page. openPurchaseEntry tries its cases in a
 * fixed order: sign-in, renewal, unpaid order, trial, free tariff, then the catalogue; the first
 * that settles the request ends it. The lookups turn failures into none, so a failed read lets the
 * flow go on to a later case. PurchaseEntryRun carries the context, the entry and the source
 * through all steps, and its mounted() is asked after a wait before the context is used again. One
 * account scope, captured after sign-in, serves every request and page that follows.
 */
#include "services/purchase_entry_router.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_api/suspended_services_api.h"
#include "services/promo_links.h"
#include "services/service_renewal_action.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

const Logger kPurchaseEntryLog("purchase_entry");

Task<void> purchaseEntryOpenRenewal(BuildContext* context, Alive alive, std::string serviceId,
                                    AccountRequestScope scope) {
  if (!alive) co_return;
  RenewalPageOpenOptions options;
  // The closure holds its own copy of alive, so the page can keep asking after this call has moved
  // on.
  options.isCurrent = [alive] { return std::optional<bool>(static_cast<bool>(alive)); };
  auto page = ServiceRenewalAction::openPage(context, std::move(serviceId), scope, options);
  co_await page;
}

// The page the router opens is reported first, then pushed; the open completes when it closes.
struct PurchaseEntryRun {
  BuildContext* context;
  Alive alive;
  // A reference to the parameter of openPurchaseEntry: the run must stay inside that coroutine,
  // and the entry must not be moved from while it is in use.
  const PurchaseEntry& entry;
  std::string source;
  // True only when a code survived normalizing, not whenever the entry held some text.
  bool promo = false;

  bool mounted() const { return alive && context != nullptr; }

  // The tab sent is the one asked for, not the one reached: a free request that falls back to
  // personal is reported with tab "free" and route "order". The invoice goes out only as present
  // or absent.
  void report(const std::string& route) const {
    AppActionEvents::Props props = {{"source", source},
                                    {"route", route},
                                    {"tab", std::string(purchaseTabName(entry.tab))},
                                    {"trial", entry.trial}};
    if (entry.term) props["term_months"] = *entry.term;
    props["promo"] = promo;
    props["invoice"] = entry.invoice.has_value();
    AppActionEvents::send("purchase_entry_opened", std::move(props));
  }

  // Dereferences the context, so mounted() must hold when it is called. The result is whatever the
  // page closed with, which the sign-in step reads as a bool.
  template <class Args = NoPageArgs>
  Task<std::any> open(const std::string& route, const char* name, Args args = {}) const {
    report(route);
    auto pushed = pages().open(*context, name, args);
    co_return co_await pushed;
  }
};

bool purchaseEntryCountsForRenewal(const ActiveService& service) {
  if (service.isGuest() || service.isCorporate() || service.isFree()) return false;
  // The tier text is checked besides isFree(), in any letter case.
  if (lowerAscii(service.vpnTier) == "free") return false;
  const std::string id = trimText(service.id);
  // rfind from position 0 is a prefix test: "free:12" is left out, "my-free:1" is kept.
  return !id.empty() && id.rfind("free:", 0) != 0;
}

}  // namespace

// The default trial offer answers false at once, so until that seam is given another function a
// trial request goes on to the catalogue.
PurchaseEntrySeams::PurchaseEntrySeams()
    : openRenewalPage("ServiceRenewalAction::openPage", purchaseEntryOpenRenewal),
      loadTrialOffer("TrialWelcome::loadOffer", [] { return readyTask(false); }) {}

void PurchaseEntrySeams::resetForTest() { renewProcessInstance<PurchaseEntrySeams>(); }

PurchaseEntrySeams& purchaseEntrySeams() { return processInstance<PurchaseEntrySeams>(); }

Task<std::optional<FreeVpnCapabilities>> _freeCapabilities(
    std::optional<AccountRequestScope> scope) {
  try {
    // Without a scope there is no owner to lose, so the test stays true.
    OwnerTest owned = [scope]() -> std::optional<bool> {
      return scope ? scope->isCurrent() : true;
    };
    auto request = FreeVpnApi::freeVpnRequest("capabilities", scope, owned);
    auto capabilitiesRead = withTimeout(std::move(request), 8s);
    auto answer = co_await capabilitiesRead;
    // An absent answer, a failed one and one without a value all end as none, so callers handle a
    // single case.
    if (!answer || !answer->isSuccess() || !answer->value()) co_return std::nullopt;
    auto parsed = FreeVpnCapabilities::fromJson(*answer->value());
    if (!parsed) co_return std::nullopt;
    co_return std::move(parsed.value());
  } catch (const std::exception& e) {
    kPurchaseEntryLog.info("free capabilities failed: {}", e.what());
  }
  co_return std::nullopt;
}

Task<FreeUpsellPtr> loadFreeUpsell() {
  // Gateway checkout is always allowed on this desktop, so the prices stay.
  auto reading = _freeCapabilities(std::nullopt);
  // Null means either that the reading failed or that the capabilities hold no upsell; callers
  // cannot tell the two apart.
  auto capabilities = co_await reading;
  co_return capabilities ? capabilities->upsell : nullptr;
}

// Returns the first match in the order the list arrived. For a personal entry with term 6, a
// shared order of 6 months and a personal one of 3 are passed over, and a personal one of 6 is
// returned.
Task<std::optional<PendingOrder>> _unpaidOrder(PurchaseEntry entry) {
  std::optional<DataOrFailure<std::vector<PendingOrder>>> answer;
  try {
    auto ordersRead = withTimeout(PendingOrdersApi::getPendingOrders(), 6s);
    answer = co_await ordersRead;
  } catch (const std::exception& e) {
    kPurchaseEntryLog.info("unpaid orders failed: {}", e.what());
    co_return std::nullopt;
  }
  if (!answer || !answer->isSuccess() || !answer->value()) co_return std::nullopt;
  for (const PendingOrder& order : *answer->value()) {
    // A named invoice must match exactly; no order of the same tab and term is offered in its
    // place.
    if (entry.invoice) {
      if (order.invoiceId == *entry.invoice) co_return order;
      continue;
    }
    // Any tier other than "shared" counts as personal.
    const bool shared = order.vpnTier == "shared";
    if (shared != (entry.tab == PurchaseTab::shared)) continue;
    if (entry.term && order.termMonths != *entry.term) continue;
    co_return order;
  }
  co_return std::nullopt;
}

// Suspended services come before active ones; the active list is read only when no suspended
// service with an id was found.
Task<std::optional<std::string>> _serviceToRenew(AccountRequestScope scope) {
  try {
    auto suspendedRead = SuspendedServicesApi::getSuspendedServices({.accountScope = scope});
    auto suspended = co_await suspendedRead;
    if (suspended) {
      std::vector<SuspendedService> list;
      for (const auto& s : *suspended)
        if (!trimText(s.id).empty()) list.push_back(s);
      // The earliest restore deadline goes first and services without one go last: none, 5 March,
      // 1 March becomes 1 March, 5 March, none. Two without a deadline compare as equal, which the
      // sort requires, and keep their order.
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (!a.restoreUntil || !b.restoreUntil) return a.restoreUntil && !b.restoreUntil;
        return *a.restoreUntil < *b.restoreUntil;
      });
      if (!list.empty()) co_return list.front().id;
    }
  } catch (const std::exception& e) {
    // No return here: a failed read falls through to the active services.
    kPurchaseEntryLog.info("suspended services failed: {}", e.what());
  }
  try {
    auto request =
        ActiveServicesApi::getActiveServices({.accountScope = scope, .includeFree = false});
    auto servicesRead = withTimeout(std::move(request), 8s);
    auto answer = co_await servicesRead;
    if (!answer || !answer->isSuccess() || !answer->value()) co_return std::nullopt;
    std::vector<ActiveServicePtr> list;
    for (const auto& s : *answer->value())
      if (s && purchaseEntryCountsForRenewal(*s)) list.push_back(s);
    // Soonest to run out first, empty dates last. The dates are compared as text, which follows
    // the calendar only while they share one year-first form.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      if (a->paidUntil.empty() || b->paidUntil.empty())
        return !a->paidUntil.empty() && b->paidUntil.empty();
      return a->paidUntil < b->paidUntil;
    });
    if (!list.empty()) co_return list.front()->id;
  } catch (const std::exception& e) {
    kPurchaseEntryLog.info("services failed: {}", e.what());
  }
  co_return std::nullopt;
}

Task<void> openPurchaseEntry(BuildContext* context, Alive alive, PurchaseEntry entry,
                             std::string source, std::optional<std::string> promoLink) {
  // Both promo steps come before sign-in, so the code has been handed over even when the user then
  // declines. The entry's own code is saved after the link has been considered.
  if (promoLink && !promoLink->empty()) {
    auto keepingLinkPromo = PromoLinks::consider(*promoLink);
    co_await keepingLinkPromo;
  }
  // Normalized again because an entry need not come from a link; callers can fill the field
  // themselves.
  const auto promo = entry.promo ? PromoLinks::normalize(*entry.promo) : std::nullopt;
  if (promo) {
    auto savingPromo = PromoLinks::save(*promo);
    co_await savingPromo;
  }
  PurchaseEntryRun run{context, alive, entry, std::move(source), promo.has_value()};
  if (!run.mounted()) co_return;
  auto& seams = purchaseEntrySeams();

  if (!MyAPI::auth()) {
    auto signingIn = run.open("login_required", kLoginPageRoute);
    auto signedIn = co_await signingIn;
    // The type is tested before the cast, since any_cast throws on another type. A page closed
    // without a result therefore counts as declined.
    const bool accepted = signedIn.type() == typeid(bool) && std::any_cast<bool>(signedIn);
    if (!accepted || !run.mounted() || !MyAPI::auth()) {
      run.report("login_declined");
      co_return;
    }
  }

  // Captured only now so that it belongs to the account that has just signed in.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // Pages ask this later: it turns false once the context is gone or the session has changed.
  OwnerTest owned = [scope, alive]() -> std::optional<bool> {
    return static_cast<bool>(alive) && scope.isCurrentNativeSession();
  };

  // A renewal ends inside this block; tab, trial and term play no part in it.
  if (entry.renew) {
    std::optional<std::string> service = entry.service;
    if (!service) {
      auto choosing = _serviceToRenew(scope);
      service = co_await choosing;
      if (!run.mounted()) co_return;
    }
    // With nothing to renew no page is pushed: the navigator goes back to its first page.
    if (!service) {
      run.report("renewal_list");
      if (NavigatorState* navigator = navigatorOf(*context)) navigator->popUntilFirst();
      co_return;
    }
    // Reported by hand because the page opens through the seam and not through run.open.
    run.report("renewal");
    auto renewing = seams.openRenewalPage(context, alive, *service, scope);
    co_await renewing;
    co_return;
  }

  // An explicit trial or free request skips unpaid orders. If nothing matches, even for a named
  // invoice, the flow goes on to the catalogue.
  if (!entry.trial && entry.tab != PurchaseTab::free && entry.resumeUnpaid) {
    auto lookingUp = _unpaidOrder(entry);
    auto order = co_await lookingUp;
    if (!run.mounted()) co_return;
    if (order) {
      PurchaseCatalogRequest request{
          .accountScope = scope, .isCurrent = owned, .pendingOrder = std::move(*order)};
      auto pendingForm = run.open("pending", kPendingOrderFormRoute, request);
      (void)co_await pendingForm;
      co_return;
    }
  }

  std::optional<std::string> exitCountry = entry.exitCountry, exitCity = entry.exitCity;
  FreeUpsellPtr upsell = entry.upsell;
  // The capabilities are read only when a country or the upsell is missing; a missing city alone
  // does not cause a request.
  if (entry.tab != PurchaseTab::free && entry.freeRoute && (!exitCountry || !upsell)) {
    auto upsellRead = _freeCapabilities(scope);
    auto capabilities = co_await upsellRead;
    if (!run.mounted()) co_return;
    if (capabilities && capabilities->upsell) {
      const FreeUpsellPtr offered = capabilities->upsell;
      // Only gaps are filled: what the caller preselected wins over the offer, and a failed read
      // leaves the values as they were.
      if (!upsell) upsell = offered;
      if (!exitCountry && !offered->exitCountry.empty()) exitCountry = offered->exitCountry;
      if (!exitCity && !offered->exitCity.empty()) exitCity = offered->exitCity;
    }
  }

  // The common base for the trial page and the catalogue; the steps below add their own flags to
  // it.
  PurchaseCatalogRequest request{.accountScope = scope,
                                 .isCurrent = owned,
                                 .exitCountry = exitCountry,
                                 .exitCity = exitCity,
                                 .upsell = upsell};

  if (entry.trial && entry.tab != PurchaseTab::free) {
    auto trialOffer = seams.loadTrialOffer();
    const bool offered = co_await trialOffer;
    if (!run.mounted()) co_return;
    if (offered) {
      request.trialOffer = true;
      request.proceedAtOnce = true;
      auto trialPage = run.open("trial", kPurchaseTrialRoute, request);
      (void)co_await trialPage;
      co_return;
    }
    // The flow goes on, so one such request sends two events, this one and that of the page opened
    // next.
    run.report("trial_unavailable");
  }

  // A copy, because the fallback below changes where the request lands while run keeps the tab
  // asked for.
  PurchaseTab tab = entry.tab;
  if (tab == PurchaseTab::free) {
    auto freeRead = _freeCapabilities(scope);
    auto capabilities = co_await freeRead;
    if (!run.mounted()) co_return;
    // A user who already has a free configuration goes to its own page instead of the purchase
    // tab.
    if (capabilities && capabilities->hasFreeConfig) {
      auto freePage =
          run.open("free_manage", kFreeVpnRoute, FreeVpnPageArgs{.placement = "purchase_entry"});
      (void)co_await freePage;
      co_return;
    }
    // Known but not ready falls back to personal. Unknown, after a failed read, still opens the
    // free tab, only with showFreeEntry false.
    if (capabilities && !capabilities->ready()) {
      run.report("free_unavailable");
      tab = PurchaseTab::personal;
    } else {
      request.freeTab = true;
      request.showFreeEntry = capabilities.has_value();
    }
  }

  std::string route = "order";
  const char* name = kPurchaseOrderRoute;
  if (tab == PurchaseTab::free) {
    route = "free";
    name = kPurchaseFreeRoute;
    // The free tab sells no exit of its own: only the tab and its ready flag go along.
    request.exitCountry.reset();
    request.exitCity.reset();
    request.upsell = nullptr;
  } else {
    // The term goes along only for the paid tabs, including personal reached by the fallback
    // above.
    request.termMonths = entry.term;
    request.proceedAtOnce = true;
    if (tab == PurchaseTab::shared) {
      route = "shared";
      name = kPurchaseSharedRoute;
      request.shared = true;
    }
  }
  auto catalogue = run.open(route, name, request);
  (void)co_await catalogue;
}

Task<void> openPurchaseEntryOnRoot(PurchaseEntry entry, std::string source,
                                   std::optional<std::string> promoLink) {
  auto rootReady = navigatorWhenReady(oskelNavigatorKey());
  NavigatorState* navigator = co_await rootReady;
  // Without a navigator the request ends here, and no event is sent.
  if (!navigator) co_return;
  // The context and the life token must come from the same navigator, as mounted() judges the one
  // by the other.
  auto opening = openPurchaseEntry(&navigator->context(), navigator->alive(), std::move(entry),
                                   std::move(source), std::move(promoLink));
  co_await opening;
}

namespace {
// The seam passes a plain string, so an empty link is turned into none here.
Task<void> purchaseEntryFromStartup(PurchaseEntry entry, std::string source, std::string link) {
  std::optional<std::string> promoLink;
  if (!link.empty()) promoLink = std::move(link);
  auto opening = openPurchaseEntryOnRoot(std::move(entry), std::move(source), std::move(promoLink));
  co_await opening;
}
}  // namespace

void installPurchaseEntry() { startupSeams().openPurchaseEntry.install(purchaseEntryFromStartup); }

}  // namespace quelvo

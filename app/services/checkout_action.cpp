/*
 * Turns notices into sheets with purchase buttons, and opens the matching purchase page when a
 * button is tapped. A plain notice gets at most one button, found from its target, a pending order
 * or a remembered checkout; a notice offer gets one per offered choice. Parts supplied from
 * elsewhere are reached through the seams, whose defaults do nothing. The coroutines suspend, so a
 * context travels with its Alive, which must be tested after a wait before the context is used
 * again.
 */
#include "services/checkout_action.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/my_api/pending_orders_api.h"
#include "services/notifications/reminder_plan.h"
#include "services/purchase_entry_router.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

Task<void> checkoutActionNoSheet(BuildContext*, NoticeSheetRequest) { co_return; }
Task<std::optional<ResolvedCheckout>> checkoutActionNoCheckout() { co_return std::nullopt; }
Task<bool> checkoutActionNoTestCart(bool, std::string, std::function<void()>) { co_return false; }

// The root navigator's context when there is one, else the given one.
std::pair<BuildContext*, Alive> checkoutActionRootContext(BuildContext* context, Alive alive) {
  // When a root navigator exists, its own Alive replaces the given one, so a page can still open
  // after the tapped sheet has gone. The two values must stay paired: testing one context's Alive
  // says nothing about the other context.
  if (NavigatorState* root = navigatorOfKey(oskelNavigatorKey()))
    return {&root->context(), root->alive()};
  return {context, std::move(alive)};
}

enum class CheckoutLookupBy { service, invoice };

Task<PendingOrderTarget> checkoutActionLookup(std::string id, std::string language,
                                              CheckoutLookupBy by) {
  // Three outcomes have to stay distinct: not known (the read failed, threw or took over 6
  // seconds), known without an order (the list was read but lacks the id), and known with one. The
  // caller searches further just in the first case.
  std::optional<DataOrFailure<std::vector<PendingOrder>>> answer;
  try {
    auto ordersRead =
        withTimeout(PendingOrdersApi::getPendingOrders({.lang = std::move(language)}), 6s);
    answer = co_await ordersRead;
  } catch (const std::exception&) {
    co_return PendingOrderTarget{};
  }
  if (!answer || !answer->isSuccess() || !answer->value()) co_return PendingOrderTarget{};
  for (const PendingOrder& order : *answer->value()) {
    // The comparison is exact and the first match wins, so the id should arrive trimmed, as
    // showNotificationWithCheckout passes it.
    const std::string& own = by == CheckoutLookupBy::invoice ? order.invoiceId : order.serviceId;
    if (own == id) co_return PendingOrderTarget{.known = true, .order = order};
  }
  co_return PendingOrderTarget{.known = true};
}

void checkoutActionTapped(AppActionEvents::Props props) {
  AppActionEvents::send("notice_action_tapped", std::move(props));
}

Task<void> checkoutActionOpenEntry(BuildContext* context, Alive alive, PurchaseEntry entry) {
  auto [root, rootAlive] = checkoutActionRootContext(context, std::move(alive));
  // Tests the Alive chosen above rather than the caller's, since the sheet that was tapped may
  // already be closed.
  if (!rootAlive || !root) co_return;
  auto opening = openPurchaseEntry(root, rootAlive, std::move(entry), "notice");
  co_await opening;
}

// These names also become telemetry values and parts of the sheet action ids, so renaming one
// changes both.
constexpr MemberNames<4> kNoticeTargetKindNames{"order", "plans", "free", "trial"};
constexpr MemberNames<7> kNoticeOfferGoalNames{"testTrial", "testShared", "trial",  "shared",
                                               "free",      "plans",      "renewal"};

}  // namespace

std::string_view noticeTargetKindName(NoticeTargetKind kind) {
  return memberName(kNoticeTargetKindNames, kind, "order");
}

std::string_view noticeOfferGoalName(NoticeOfferGoal goal) {
  return memberName(kNoticeOfferGoalNames, goal, "plans");
}

// With the defaults a notice has no entry, no remembered checkout and no sheet, and the test cart
// reports that it did not open, which sends its caller on to the ordinary purchase entry.
CheckoutActionSeams::CheckoutActionSeams()
    : noticeTargetFor("noticeTargetFor",
                      [](std::string, std::string, std::string, bool, std::string, std::string,
                         std::string) { return NoticeTarget{}; }),
      resolvePendingCheckout("PendingCheckoutResolver::resolve", checkoutActionNoCheckout),
      showNoticeSheet("showNotificationText", checkoutActionNoSheet),
      sharedPriceHint("SharedPriceHint::price", [] { return std::optional<std::string>(); }),
      openTestCart("NopayTestCartLink::open", checkoutActionNoTestCart) {}

void CheckoutActionSeams::resetForTest() { renewProcessInstance<CheckoutActionSeams>(); }

CheckoutActionSeams& checkoutActionSeams() { return processInstance<CheckoutActionSeams>(); }

Task<PendingOrderTarget> pendingOrderForService(std::string serviceId, std::string language) {
  return checkoutActionLookup(std::move(serviceId), std::move(language), CheckoutLookupBy::service);
}

Task<PendingOrderTarget> pendingOrderForInvoice(std::string invoiceId, std::string language) {
  return checkoutActionLookup(std::move(invoiceId), std::move(language), CheckoutLookupBy::invoice);
}

std::string pendingCheckoutLabel(const ResolvedCheckout& resolved) {
  // A trial is tested before the price, so a trial checkout keeps its own label even when it has a
  // price to display.
  if (resolved.trial) return tr("pending_order_button_trial");
  if (const auto price = resolved.displayPrice())
    return trArgs("pending_order_button_price", {*price});
  return tr("pending_order_button");
}

std::string noticeActionLabel(NoticeTargetKind kind) {
  if (kind == NoticeTargetKind::free) return tr("notice_action_free");
  if (kind == NoticeTargetKind::trial) return tr("notice_action_trial");
  return tr("notice_action_plans");
}

// Tries three sources for the button in turn: the entry of the notice's target, the pending order
// named by an id, then the remembered checkout. The first that settles the matter shows the sheet
// and ends the coroutine, so one call shows one sheet.
Task<void> showNotificationWithCheckout(BuildContext* context, Alive alive, WallTime time,
                                        std::string body, std::string kindName, std::string payload,
                                        std::string source, std::string title,
                                        NotificationCheckoutArgs args) {
  auto& seams = checkoutActionSeams();
  // Trimmed here so that a blank id counts as no id in the tests below.
  const std::string serviceId = trimText(args.serviceId.value_or(""));
  const std::string invoiceId = trimText(args.invoiceId.value_or(""));
  const std::string key = args.key.value_or("");
  NoticeTarget target =
      seams.noticeTargetFor(kindName, invoiceId, key, args.local,
                            payload.empty() ? "checkout" : payload, serviceId, title);
  NoticeSheetRequest sheet{.time = time, .title = title, .body = body};

  // A target of kind order, or one without an entry, has nothing to open directly and goes on to
  // the lookups.
  if (target.kind != NoticeTargetKind::order && target.entry) {
    const std::string kind(noticeTargetKindName(target.kind));
    PurchaseEntry entry = *target.entry;
    sheet.actions.push_back({noticeActionLabel(target.kind),
                             [kind, entry, source, key](BuildContext* ctx, Alive a) {
                               AppActionEvents::Props props = {{"kind", kind}, {"source", source}};
                               if (!key.empty()) props["template"] = key;
                               checkoutActionTapped(std::move(props));
                               spawn(checkoutActionOpenEntry(ctx, std::move(a), entry),
                                     "notice entry");
                             },
                             "notice-action-" + kind});
    auto showing = seams.showNoticeSheet(context, std::move(sheet));
    co_await showing;
    co_return;
  }

  if (!serviceId.empty() || !invoiceId.empty()) {
    // The invoice id wins when both ids are given, and the choice is kept for the "by" value
    // reported on a tap.
    const bool byInvoice = !invoiceId.empty();
    const std::string language = Translations::language();
    auto lookup = byInvoice ? pendingOrderForInvoice(invoiceId, language)
                            : pendingOrderForService(serviceId, language);
    PendingOrderTarget found = co_await lookup;
    // The screen may have closed during the request, and then there is no context to show a sheet
    // on.
    if (!alive || !context) co_return;
    // An answered lookup is final even without a match: the sheet then appears with no button,
    // because the order is no longer pending. Falling through could offer a different checkout
    // under this notice. A failed lookup does go on to the remembered checkout.
    if (found.known) {
      if (found.order) {
        const PendingOrder order = *found.order;
        // The outer trim removes the joining space when the amount or the currency is empty.
        const std::string price = trimText(tidyPrice(order.amount) + " " + order.currency);
        auto gatewayAccess = GatewayCheckoutAccess::allowed();
        const bool gateway = co_await gatewayAccess;
        // Repeated because awaiting the gateway answer is another point where the screen could
        // have gone.
        if (!alive || !context) co_return;
        const std::string label =
            gateway ? trArgs("pending_order_button_price", {price}) : tr("pending_order_button");
        sheet.actions.push_back(
            {label,
             [order, source, byInvoice](BuildContext* ctx, Alive a) {
               checkoutActionTapped({{"kind", "order"},
                                     {"source", source},
                                     {"by", byInvoice ? "invoice" : "service"}});
               // The sheet closes as it is tapped: the order's form lives on the root
               // navigator, or its Pay would answer to a context that is gone.
               auto [root, rootAlive] = checkoutActionRootContext(ctx, std::move(a));
               spawn(openPendingOrder(root, std::move(rootAlive), order), "notice order");
             },
             "notice-action-order"});
      }
      auto showing = seams.showNoticeSheet(context, std::move(sheet));
      co_await showing;
      co_return;
    }
  }

  // Reached when the notice names no id or its lookup failed. If nothing is remembered either, the
  // sheet is still shown, just without an action.
  auto resolving = seams.resolvePendingCheckout();
  auto resolved = co_await resolving;
  if (!alive || !context) co_return;
  if (resolved) {
    const ResolvedCheckout checkout = *resolved;
    sheet.actions.push_back(
        {pendingCheckoutLabel(checkout),
         [checkout, source](BuildContext* ctx, Alive a) {
           checkoutActionTapped({{"kind", checkout.trial ? "trial_order" : "order"},
                                 {"source", source},
                                 {"by", "phone"}});
           auto [root, rootAlive] = checkoutActionRootContext(ctx, std::move(a));
           spawn(openPendingCheckout(root, std::move(rootAlive), checkout), "notice checkout");
         },
         "notice-action-checkout"});
  }
  auto showing = seams.showNoticeSheet(context, std::move(sheet));
  co_await showing;
}

Task<void> openPendingCheckout(BuildContext* context, Alive alive,
                               std::optional<ResolvedCheckout> resolved) {
  auto& seams = checkoutActionSeams();
  // A caller that already holds the checkout passes it in and saves a second resolve; the button
  // made for a notice does so.
  if (!resolved) {
    auto resolving = seams.resolvePendingCheckout();
    resolved = co_await resolving;
    if (!alive || !context) co_return;
  }
  // Captured before the trial offer is awaited, so the page is tied to the account current at this
  // point even if the account changes during that wait.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  if (resolved && resolved->trial) {
    auto trialOffer = purchaseEntrySeams().loadTrialOffer();
    const bool offered = co_await trialOffer;
    if (!alive || !context) co_return;
    // A remembered trial that is no longer offered is not an error: it continues to the ordinary
    // checkout page below.
    if (offered) {
      const PurchaseCatalogRequest trial{
          .accountScope = scope, .trialOffer = true, .proceedAtOnce = true};
      auto pushed = pages().open(*context, kPendingOrderTrialRoute, trial);
      (void)co_await pushed;
      co_return;
    }
  }
  // The remembered checkout itself is not handed to the page.
  const PurchaseCatalogRequest checkout{.accountScope = scope, .proceedAtOnce = true};
  auto pushed = pages().open(*context, kPendingOrderCheckoutRoute, checkout);
  (void)co_await pushed;
}

Task<void> openPendingOrder(BuildContext* context, Alive alive, PendingOrder order,
                            std::optional<AccountRequestScope> accountScope, OwnerTest isCurrent) {
  const AccountRequestScope scope =
      accountScope ? *accountScope : MyAPI::captureAccountRequestScope();
  // Objects just to an explicit false. A missing test and a test that answers "unknown" both let
  // the order open.
  auto given = [isCurrent] { return !isCurrent || isCurrent() != std::optional<bool>(false); };
  // Checked before the page is pushed, since a scope handed in by the caller may belong to a
  // session that has ended meanwhile.
  if (!alive || !context || !scope.isCurrentNativeSession() || !given()) co_return;
  // Travels with the request so that the same three conditions can be asked again later: the
  // context is alive, the session is current and the caller's test does not object. It captures
  // copies and gives true or false, not an empty answer.
  OwnerTest owned = [alive, scope, given]() -> std::optional<bool> {
    return static_cast<bool>(alive) && scope.isCurrentNativeSession() && given();
  };
  const PurchaseCatalogRequest form{
      .accountScope = scope, .isCurrent = owned, .pendingOrder = std::move(order)};
  auto pushed = pages().open(*context, kPendingOrderFormRoute, form);
  (void)co_await pushed;
}

std::vector<NoticeSheetAction> noticeOfferActions(const NoticeOffer& offer,
                                                  const std::string& source) {
  std::vector<NoticeSheetAction> out;
  for (const NoticeOfferButton& button : offer.buttons) {
    std::string label = tr(button.label);
    // The label key is compared, not the goal, so a button with the shared goal but another label
    // keeps its text. Without a price hint the plain label stays.
    if (button.label == "notice_action_shared") {
      if (auto price = checkoutActionSeams().sharedPriceHint())
        label = tr("notice_action_shared_price", {{"price", *price}});
    }
    out.push_back({label,
                   [button, offer, source](BuildContext* ctx, Alive a) {
                     spawn(openNoticeOfferButton(ctx, std::move(a), button, offer, source),
                           "notice offer");
                   },
                   "notice-action-" + std::string(noticeOfferGoalName(button.goal))});
  }
  return out;
}

Task<void> showNoticeOffer(BuildContext* context, Alive alive, WallTime time, std::string body,
                           NoticeOffer offer, std::string source, std::string title) {
  if (!alive || !context) co_return;
  auto showing = checkoutActionSeams().showNoticeSheet(
      context,
      {.time = time, .title = title, .body = body, .actions = noticeOfferActions(offer, source)});
  co_await showing;
}

// Reports the tap first, then opens the target. The two test goals try the test cart and fall back
// to the button's entry when it does not open; other goals go straight to that entry.
Task<void> openNoticeOfferButton(BuildContext* context, Alive alive, NoticeOfferButton button,
                                 NoticeOffer offer, std::string source) {
  const std::string goal(noticeOfferGoalName(button.goal));
  auto report = [&](const std::string& target) {
    checkoutActionTapped({{"kind", goal},
                          {"goal", goal},
                          {"template", offer.templateKey},
                          {"source", source},
                          {"target", target}});
  };
  if (button.goal == NoticeOfferGoal::testTrial || button.goal == NoticeOfferGoal::testShared) {
    report("test_cart");
    // Copies alive instead of moving it, because the fallback at the end still needs it. The test
    // cart receives this callback as its own way to the ordinary entry.
    auto form = [context, alive, entry = button.entry] {
      spawn(checkoutActionOpenEntry(context, alive, entry), "notice entry");
    };
    auto testCart = checkoutActionSeams().openTestCart(button.goal == NoticeOfferGoal::testShared,
                                                       "notice_" + goal, std::move(form));
    const bool opened = co_await testCart;
    // Stopping here keeps the purchase entry from opening on top of a test cart that did open.
    if (opened) co_return;
  } else {
    const PurchaseEntry& e = button.entry;
    // The order of the tests matters: renewal outranks trial, and trial outranks the tab. An entry
    // with trial set and the shared tab is reported as "trial_form", not "shared_form".
    report(e.renew                        ? "renewal"
           : e.trial                      ? "trial_form"
           : e.tab == PurchaseTab::shared ? "shared_form"
           : e.tab == PurchaseTab::free   ? "free_form"
                                          : "order_form");
  }
  auto opening = checkoutActionOpenEntry(context, std::move(alive), button.entry);
  co_await opening;
}

namespace {
Task<void> checkoutActionFromStartup(WallTime time, std::string body, std::string kind,
                                     std::string payload, std::string source, std::string title,
                                     bool local) {
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  // Without a root navigator there is nowhere to show the sheet, so the notice is dropped here and
  // not kept for later.
  if (!root) co_return;
  // No service id, invoice id or key is passed, so unless the target has an entry of its own, the
  // button can come just from the remembered checkout.
  auto showing = showNotificationWithCheckout(
      &root->context(), root->alive(), time, std::move(body), std::move(kind), std::move(payload),
      std::move(source), std::move(title), {.local = local});
  co_await showing;
}
}  // namespace

void installCheckoutAction() {
  // Startup code reaches the sheet through this hook and needs no direct call into this code, so
  // it must be installed before a startup notice is to be shown.
  startupSeams().showNotificationWithCheckout.install(checkoutActionFromStartup);
}

}  // namespace quelvo

// The new-order button: a planned route, a free personal slot, a shared slot, or the purchase page.
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "pages/change_location/change_location_page_state.h"
#include "services/my_api/subscription_slot_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/pricing_duration.h"
#include "widgets/dialogs/app_confirm_dialog.h"

namespace quelvo {

namespace {

// Runs one press of the order button from the chosen city to a placed slot order or the purchase
// page. _selectLocationIntent drops repeated taps, _onSelectForNewOrder gives the run its token
// and clears _busy at the end, and _runNewOrder picks the route from the page's arguments and the
// account's slots. The runs share _busy, _error and _actionToken: a newer token makes the older
// run stop at its next currency check. That check therefore has to follow a wait before the page
// is touched again.
constexpr Logger kLog("ChangeLocationOrders");
// Upper limit for answers that only steer the route. A late one is treated as absent, so a slow
// backend delays the purchase page by about a third of a second at worst per wait.
constexpr auto kSlotsWait = std::chrono::milliseconds(350);
constexpr int kSharedSlotAttempts = 4;

// Adapts a plain currency check to the form the slot API takes. The optional is always filled, and
// the test runs afresh on every call, so a request sees the page's state at that moment.
OwnerTest changeLocationOrdersOwnerTest(std::function<bool()> test) {
  return [test = std::move(test)] { return std::optional<bool>(test()); };
}

// The slots read ahead at load (taken once), else asked now; none when they miss the short wait.
Task<std::optional<SubscriptionSlots>> changeLocationBoundedSlots(
    std::optional<Task<SubscriptionSlots>>& ahead, const AccountRequestScope& account,
    OwnerTest owner, const char* tier) {
  Task<SubscriptionSlots> slots =
      ahead ? *ahead : SubscriptionSlotApi::getSubscriptionSlots(account, std::move(owner), tier);
  // Emptied after the first use, so a second press asks again instead of reusing counts read when
  // the page loaded.
  ahead.reset();
  return withTimeout(std::move(slots), kSlotsWait);
}

// A free-slot offer's body: the counts in the given text, then the slots' own description.
std::string freeSlotOfferBody(const char* bodyKey, const SubscriptionSlots& slots) {
  std::string body = tr(bodyKey, {{"available", std::to_string(slots.available)},
                                  {"quantity", std::to_string(slots.quantity)}});
  const std::string free = slots.describeFreeSlots();
  if (!free.empty()) body += "\n\n" + free;
  return body;
}

}  // namespace

// Builds the check that a run is still the latest one for this page and account. Tokens are
// compared by pointer, not by the number they hold, and the closure keeps its token allocated, so
// a later token cannot get the same address. The alive test must stay first: the tests after it
// read members of the state.
ChangeLocationPageState::Currency ChangeLocationPageState::_actionCurrency(
    std::shared_ptr<int> token) {
  const Alive alive = this->alive();
  return [this, alive, token] { return alive && _consumerCurrent() && _actionToken == token; };
}

// The answer has three forms. Callers here go on only when it equals true, so a refusal and an
// empty answer both stop the order.
Task<std::optional<bool>> ChangeLocationPageState::_confirmDialog(std::string title,
                                                                  std::string message,
                                                                  std::string confirmLabel,
                                                                  bool showCancel) {
  ConfirmDialogExtras extras;
  extras.showCancel = showCancel;
  return showAppConfirmDialog(context(), std::move(message), "confirm-dialog-yes",
                              std::move(confirmLabel), std::move(title), extras);
}

void ChangeLocationPageState::_selectLocationIntent() {
  if (!_consumerCurrent() || _busy) return;
  spawn(_onSelectForNewOrder(), "new order");
}

// Wraps a run so that _busy is cleared however it ends. _runNewOrder and its helpers can therefore
// return early, for example after a declined dialog, without resetting the flag themselves.
Task<void> ChangeLocationPageState::_onSelectForNewOrder(int quantity) {
  if (_busy) co_return;
  const Alive alive = this->alive();
  auto token = std::make_shared<int>(0);
  _actionToken = token;
  std::exception_ptr failure;
  try {
    auto running = _runNewOrder(token, quantity);
    co_await running;
  } catch (...) {
    // Held rather than passed on at once, so the button is released first; the caller still
    // receives the exception below.
    failure = std::current_exception();
  }
  if (alive && mounted() && _busy) setState([this] { _busy = false; });
  if (failure) std::rethrow_exception(failure);
}

// Tries the routes in a fixed order: planned picks, trial, shared-slot mode, shared order, then
// personal slots. The order matters because the arguments may overlap: a trial offer, for
// instance, goes to checkout before any slot is asked for.
Task<void> ChangeLocationPageState::_runNewOrder(std::shared_ptr<int> token, int quantity) {
  const Currency current = _actionCurrency(token);
  if (!current()) co_return;
  // Planned picks are handed over before the single-city steps, so this path neither needs _city
  // nor sets _busy here.
  if (_planning()) {
    auto ordering = _orderPicks();
    co_await ordering;
    co_return;
  }
  const std::optional<VpnPackage> found = _city ? _city->defaultPackage() : std::nullopt;
  if (!found) {
    setState([this] { _error = tr("please_select_location_and_package"); });
    co_return;
  }
  const VpnPackage package = *found;
  setState([this] {
    _busy = true;
    _error.reset();
  });
  _recordLocationSelected();

  std::optional<Task<bool>> intent;
  // The stored split choice belongs to one entry package. If the user has since selected a city
  // with another package, the ids differ and nothing is sent.
  if (_pendingHomeDirect && _pendingHomeDirect->entry == package.id) {
    SplitIntentRequest request;
    request.homeDirect = _pendingHomeDirect->direct;
    request.entryPackageId = _pendingHomeDirect->entry;
    intent = changeLocationSeams().setSplitIntent(*_consumerAccount, request, current);
  }
  const auto& a = widget().args;

  if (a.trialOffer) {
    if (intent) {
      // The trial gives the intent a short head start, then opens the checkout whether or not it
      // was answered. The shared-slot and slot-only routes below wait for it to finish, since they
      // can place an order without the purchase page.
      auto bounded = withTimeout(*intent, kSlotsWait);
      co_await bounded;
      if (!current()) co_return;
    }
    auto opening = _checkoutNewOrder(package, quantity);
    co_await opening;
    co_return;
  }

  if (_sharedSlotMode()) {
    if (intent) {
      co_await *intent;
      if (!current()) co_return;
    }
    auto ordering = _orderSharedSlot(package, current);
    co_await ordering;
    co_return;
  }

  // A shared order takes a free place of the account's shared VPN when it has one, never a
  // personal slot; without one it goes to the shared checkout.
  if (a.shared && !a.slotOnly) {
    auto asking = changeLocationBoundedSlots(_sharedSlots, *_consumerAccount,
                                             changeLocationOrdersOwnerTest(current), "shared");
    const std::optional<SubscriptionSlots> shared = co_await asking;
    if (!current()) co_return;
    // No answer within the wait counts like zero free places, so both lead to the shared checkout.
    if (shared && shared->available >= 1) {
      auto ordering = _orderSharedSlot(package, current);
      co_await ordering;
      co_return;
    }
    auto opening = _checkoutNewOrder(package, quantity);
    co_await opening;
    co_return;
  }

  SubscriptionSlots slots;
  const bool slotOnly = a.slotOnly;
  if (slotOnly) {
    if (intent) {
      co_await *intent;
      if (!current()) co_return;
    }
    // A slot-only order has no purchase page to fall back on, so this request is awaited without
    // the short limit and ignores the slots read ahead.
    auto asking = SubscriptionSlotApi::getSubscriptionSlots(
        *_consumerAccount, changeLocationOrdersOwnerTest(current), "personal");
    slots = co_await asking;
  } else {
    auto bounded = changeLocationBoundedSlots(_personalSlots, *_consumerAccount,
                                              changeLocationOrdersOwnerTest(current), "personal");
    const std::optional<SubscriptionSlots> answer = co_await bounded;
    // A missed wait leaves the default-constructed slots in place, and the order carries on with
    // those.
    if (answer) slots = *answer;
  }
  if (!current()) co_return;

  std::optional<int64_t> upgradeFrom;
  if (slots.available >= 1) {
    auto offering = _offerFreeSlotOrder(package, slots);
    const bool ordered = co_await offering;
    if (!current()) co_return;
    if (ordered) {
      auto taking = _markPlannedTaken();
      co_await taking;
      co_return;
    }
    // An offer that did not end in an order normally continues to the purchase page, with no
    // upgrade quantity. A slot-only order stops here instead.
    if (slotOnly) co_return;
  } else {
    if (slotOnly) {
      setState([this] { _error = tr("subscription_no_free_slots"); });
      co_return;
    }
    // Only a full subscription of 1 to 19 slots is offered as an upgrade. With 0 of 3 free the
    // purchase page receives 3; with 0 of 20 free it receives no starting quantity.
    if (slots.quantity >= 1 && slots.quantity <= 19) upgradeFrom = slots.quantity;
  }
  auto opening = _checkoutNewOrder(package, quantity, upgradeFrom);
  co_await opening;
}

// The order goes to the purchase page: the page stops being busy while that one is open.
Task<void> ChangeLocationPageState::_checkoutNewOrder(VpnPackage package, int quantity,
                                                      std::optional<int64_t> upgradeFrom) {
  setState([this] { _busy = false; });
  OpenSubscriptionArgs open;
  open.initialUpgradeFromQuantity = upgradeFrom;
  open.quantity = quantity;
  auto opening = _openSubscriptionPage(std::move(package), std::move(open));
  co_await opening;
}

// Returns true only once a slot order is placed and its follow-up work is done. False also covers
// a run overtaken midway, perhaps after the order went through, so the caller must test current()
// before reading false as "not ordered".
Task<bool> ChangeLocationPageState::_offerFreeSlotOrder(VpnPackage package,
                                                        SubscriptionSlots slots) {
  const Currency current = _actionCurrency(_actionToken);
  if (!current()) co_return false;
  const std::optional<Pricing> price = _defaultPricingForSlotOrder(package);
  if (!price) co_return false;
  const std::string body = freeSlotOfferBody("subscription_use_free_slot_body", slots);
  auto asking = _confirmDialog(tr("subscription_use_free_slot_title"), body,
                               tr("subscription_use_free_slot_confirm"));
  const std::optional<bool> confirmed = co_await asking;
  if (confirmed != true || !current()) co_return false;
  setState([this] { _busy = true; });
  auto ordering = SubscriptionSlotApi::createSubscriptionSlotOrder(
      *_consumerAccount, _city->cityId, _country->id, changeLocationOrdersOwnerTest(current),
      price->id);
  const SlotOrderResult result = co_await ordering;
  if (!current()) co_return false;
  // Both ids are required for success; an answer with just one of them is handled as a refusal.
  if (!result.invoiceId.empty() && !result.serviceId.empty()) {
    auto starting = changeLocationSeams().saveConfigStartTime(result.serviceId);
    co_await starting;
    if (!current()) co_return false;
    // The ordered place leaves the plan before the page closes: once unmounted, nothing here
    // counts as current any more and the place would be ordered again later.
    auto taking = _markPlannedTaken();
    co_await taking;
    if (!current()) co_return false;
    auto refreshing = ActiveServicesCacheService::requestRefresh();
    co_await refreshing;
    if (current() && mounted()) _closeWithTrue();
    co_return true;
  }
  setState([&] {
    _busy = false;
    // Running out of slots meanwhile shows no error, while other refusals show the backend's
    // message or a general text.
    if (!result.noFreeSlot) _error = result.message.value_or(tr("unexpected_error"));
  });
  co_return false;
}

// Places an order in the account's shared VPN, or leads to the shared tab of the purchase page.
// Adding a shared slot goes straight to that tab. Otherwise the slots are asked for here without a
// time limit, even if _runNewOrder has just read them to choose this route.
Task<void> ChangeLocationPageState::_orderSharedSlot(VpnPackage package, Currency isCurrent) {
  if (!isCurrent()) co_return;
  OpenSubscriptionArgs sharedTab;
  sharedTab.initialSharedTab = true;
  if (widget().args.addSharedSlot) {
    auto opening = _openSubscriptionPage(package, sharedTab);
    co_await opening;
    co_return;
  }
  auto asking = SubscriptionSlotApi::getSubscriptionSlots(
      *_consumerAccount, changeLocationOrdersOwnerTest(isCurrent), "shared");
  const SubscriptionSlots slots = co_await asking;
  if (!isCurrent()) co_return;
  if (slots.available >= 1) {
    // Looked up before the dialog, so the user is not asked to confirm a place this location
    // cannot sell.
    const std::optional<Pricing> price = _sharedPricingForSlotOrder(package);
    if (!price) {
      setState([this] { _error = tr("shared_error_location"); });
      co_return;
    }
    const std::string body = freeSlotOfferBody("shared_use_free_slot_body", slots);
    auto confirming = _confirmDialog(tr("shared_use_free_slot_title"), body,
                                     tr("subscription_use_free_slot_confirm"));
    const std::optional<bool> confirmed = co_await confirming;
    if (confirmed != true || !isCurrent()) co_return;
    // Another round happens only when the user chooses retry on the capacity sheet. After a fourth
    // retry the counter reaches 5, the loop ends, and the new-subscription dialog follows, just as
    // when no slot is left.
    for (int attempt = 1; attempt <= kSharedSlotAttempts; ++attempt) {
      setState([this] {
        _busy = true;
        _error.reset();
      });
      SlotOrderArgs shared;
      shared.vpnTier = "shared";
      shared.protocolId = "quelvo-kestrix";
      auto ordering = SubscriptionSlotApi::createSubscriptionSlotOrder(
          *_consumerAccount, _city->cityId, _country->id, changeLocationOrdersOwnerTest(isCurrent),
          price->id, shared);
      const SlotOrderResult result = co_await ordering;
      if (!isCurrent()) co_return;
      // The button is free again while the capacity sheet is open. A new order started then
      // replaces the token, and this run stops at the check after the sheet.
      setState([this] { _busy = false; });
      if (!result.invoiceId.empty() && !result.serviceId.empty()) {
        auto starting = changeLocationSeams().saveConfigStartTime(result.serviceId);
        co_await starting;
        if (!isCurrent()) co_return;
        auto taking = _markPlannedTaken();
        co_await taking;
        if (!isCurrent()) co_return;
        auto refreshing = ActiveServicesCacheService::requestRefresh();
        co_await refreshing;
        if (isCurrent() && mounted()) _closeWithTrue();
        co_return;
      }
      if (result.noFreeSlot) break;
      if (!result.capacity) {
        setState([&] { _error = result.message.value_or(tr("unexpected_error")); });
        co_return;
      }
      auto sheet = changeLocationSeams().showSharedCapacitySheet(&context(), *result.capacity);
      const SharedCapacityChoice choice = co_await sheet;
      if (!isCurrent()) co_return;
      if (choice == SharedCapacityChoice::retry) continue;
      // Choosing another city returns to the picker with no error; closing the sheet in another
      // way leaves the no-seats text under the button.
      if (choice == SharedCapacityChoice::anotherCity) {
        setState([this] { _error.reset(); });
      } else {
        setState([this] { _error = tr("shared_slot_no_seats"); });
      }
      co_return;
    }
    if (!isCurrent()) co_return;
  }
  auto offering =
      _confirmDialog(tr("shared_no_free_slots_title"), tr("shared_no_free_slots_new_body"),
                     tr("shared_new_subscription"));
  const std::optional<bool> confirmed = co_await offering;
  if (confirmed != true || !isCurrent()) co_return;
  auto opening = _openSubscriptionPage(package, sharedTab);
  co_await opening;
}

// Prefers a one-month term among the prices open to shared use, else takes the first of them. With
// shared terms of 12, 3 and 1 months it returns the 1; with 12 and 3 it returns the 12. An empty
// result means this package sells no shared place.
std::optional<Pricing> ChangeLocationPageState::_sharedPricingForSlotOrder(
    const VpnPackage& package) const {
  std::optional<Pricing> first;
  for (const auto& price : package.pricing) {
    if (!price.sharedVpn || !price.sharedVpn->available) continue;
    if (pricingDurationMonths(price) == 1) return price;
    if (!first) first = price;
  }
  return first;
}

// The same one-month preference without the shared filter. The empty check protects the front()
// fallback.
std::optional<Pricing> ChangeLocationPageState::_defaultPricingForSlotOrder(
    const VpnPackage& package) const {
  if (package.pricing.empty()) return std::nullopt;
  for (const auto& price : package.pricing)
    if (pricingDurationMonths(price) == 1) return price;
  return package.pricing.front();
}

void ChangeLocationPageState::_recordLocationSelected() {
  const auto& a = widget().args;
  // The first match wins, so a trial that is also slot-only is reported as "trial". Shared orders
  // have no variant of their own and count as "paid" unless an earlier flag applies.
  const char* variant = a.service      ? "change"
                        : a.trialOffer ? "trial"
                        : a.oneTime    ? "one_time"
                        : a.slotOnly   ? "slot"
                                       : "paid";
  TelemetryProps props;
  props["region"] = _country ? TelemetryProps(lowerAscii(_country->flag)) : TelemetryProps();
  props["group_id"] = _country ? TelemetryProps(_country->id) : TelemetryProps();
  props["city_id"] = _city ? TelemetryProps(_city->cityId) : TelemetryProps();
  props["recommended"] = _country ? TelemetryProps(_country->recommended) : TelemetryProps();
  props["variant"] = variant;
  // Started without waiting, so the order does not depend on how long the event takes to record.
  spawn(TrialOfferAnalytics::recordEvent("location_selected", std::move(props)),
        "location_selected");
  kLog.info("location selected ({})", variant);
}

}  // namespace quelvo

// The purchase page after an order was handed to the browser: it waits on the page for the order's
// service to be listed, then closes to home, which selects the new service.
#include <algorithm>
#include <chrono>
#include <utility>

#include "localization/translations.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/checkout/checkout_window.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/notifications/reminder_scheduler.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_column_padding.h"
#include "widgets/controls.h"
#include "widgets/scroll.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// As the renewal page's watch: every 5 seconds, about two minutes in all.
constexpr auto kPurchaseWatchInterval = std::chrono::seconds(5);
// With a 5 second sleep before each, 24 checks take 120 seconds plus the time of the requests.
// After that the order stays on the page, and further checks come from the button.
constexpr int kPurchaseWatchChecks = 24;

}  // namespace

// Starts the waiting state for a new order. The serial goes up before the watch starts: if a watch
// with serial 3 is running, the new one gets 4, and the old one finds itself outdated at its next
// wake-up and ends.
void SubscriptionPageState::_awaitPayment(OrderResponse order) {
  setState([&] {
    busy_ = false;
    error_.reset();
    notSeen_ = false;
    awaiting_ = std::move(order);
  });
  spawn(_watchPayment(++waitSerial_), "purchase payment watch");
}

Task<void> SubscriptionPageState::_watchPayment(int serial) {
  const Alive alive = this->alive();
  const auto owned = [this, alive, serial] {
    // alive is tested first because the other terms read members of this object, which may be gone
    // after a sleep. The serial tells this order's watch from one started later.
    return alive && mounted() && awaiting_ && waitSerial_ == serial && _current();
  };
  for (int check = 0; check < kPurchaseWatchChecks; ++check) {
    auto waiting = sleep(kPurchaseWatchInterval);
    co_await waiting;
    if (!owned()) co_return;
    auto checking = _checkPaid(false);
    const bool paid = co_await checking;
    if (paid) co_return;
  }
}

// One look at the server, shared by the timed watch (asked false) and the button (asked true).
// True means the order counts as paid and the page is closing; false covers an unpaid order, a
// failed read, a check already running and an order that changed meanwhile.
Task<bool> SubscriptionPageState::_checkPaid(bool asked) {
  if (!awaiting_ || checking_) co_return false;
  const Alive alive = this->alive();
  // This id, like invoiceId below, is copied because awaiting_ can be cleared or replaced while
  // the request runs.
  const std::string serviceId = awaiting_->serviceId;
  // A check the user asked for redraws at once, so the button shows its spinner; a timed one sets
  // the flag quietly. Either way checking_ keeps a second check from starting.
  if (asked)
    setState([this] { checking_ = true; });
  else
    checking_ = true;
  const std::string invoiceId = awaiting_->invoiceId;
  OwnerTest owner = [this, alive] { return std::optional<bool>(alive && _current()); };
  bool listed = false;
  if (serviceId.empty()) {
    // An unpaid order without a service of its own is paid once it leaves the unpaid list.
    auto reading = PendingOrdersApi::getPendingOrders(
        {.expectedAccountRevision = scope_->expectedAccountRevision()});
    const DataOrFailure<std::vector<PendingOrder>> orders = co_await reading;
    if (!alive || !mounted()) co_return false;
    // A failed read proves nothing, so it counts as not yet paid rather than as an order gone from
    // the list.
    listed = orders.isSuccess() && orders.value() &&
             std::none_of(orders.value()->begin(), orders.value()->end(),
                          [&](const PendingOrder& o) { return o.invoiceId == invoiceId; });
  } else {
    auto reading =
        ActiveServicesApi::getActiveServices({.accountScope = *scope_, .isCurrent = owner});
    const DataOrFailure<ActiveServiceList> list = co_await reading;
    if (!alive || !mounted()) co_return false;
    listed = list.isSuccess() && list.value() &&
             std::any_of(list.value()->begin(), list.value()->end(),
                         [&](const ActiveServicePtr& s) { return s && s->id == serviceId; });
  }
  checking_ = false;
  // The answer belongs to the order copied above. If _paymentNotCompleted or a new _awaitPayment
  // changed awaiting_ meanwhile, it is dropped, and the empty setState redraws the button without
  // its spinner.
  if (!awaiting_ || awaiting_->serviceId != serviceId || awaiting_->invoiceId != invoiceId) {
    setState([] {});
    co_return false;
  }
  if (!listed) {
    // Once a check the user asked for misses, the note stays through later timed misses; a timed
    // miss alone does not raise it.
    setState([&] { notSeen_ = notSeen_ || asked; });
    co_return false;
  }
  awaiting_.reset();
  // Retires a watch that is still asleep when the button found the payment, since its serial no
  // longer matches.
  ++waitSerial_;
  spawn(ActiveServicesCacheService::requestRefresh(), "purchase paid refresh");
  spawn(ReminderScheduler::instance().onCheckoutFinished(), "purchase checkout finished");
  if (SnackBarHostState* bars = rootSnackBars()) {
    bars->show({.key = Key("purchase-paid"), .message = tr("purchase_paid")});
  }
  _pop(true);
  co_return true;
}

// Ends the waiting on this page alone: nothing is sent to the server about the order. The new
// serial stops the watch at its next wake-up.
void SubscriptionPageState::_paymentNotCompleted() {
  setState([this] {
    awaiting_.reset();
    notSeen_ = false;
    ++waitSerial_;
  });
}

Widget SubscriptionPageState::_awaiting() {
  namespace c = checkout_colors;
  const bool idle = !checking_;
  Widgets rows{
      Center(Spinner({.key = Key("purchase-awaiting-spinner"),
                      .color = c::accent,
                      .thickness = 2.4,
                      .size = 28})),
      Text(tr("purchase_awaiting_title"),
           {.key = Key("purchase-awaiting-title"),
            .style = {.size = 18.0, .weight = FontWeight::bold, .color = Colors::white},
            .align = TextAlign::center}),
      Text(tr("purchase_awaiting_amount", {{"amount", awaitingAmount_}}),
           {.key = Key("purchase-awaiting-amount"),
            .style = {.size = 16.0, .weight = FontWeight::semiBold, .color = Colors::white},
            .align = TextAlign::center}),
      Text(tr("purchase_awaiting_hint"), {.style = {.size = 14.0, .color = c::muted, .height = 1.4},
                                          .align = TextAlign::center})};
  if (notSeen_) {
    rows.push_back(
        Text(tr("purchase_awaiting_not_seen"), {.key = Key("purchase-awaiting-not-seen"),
                                                .style = {.size = 13.5, .color = c::amber},
                                                .align = TextAlign::center}));
  }
  rows.push_back(FilledButton(
      {.key = Key("purchase-awaiting-check"),
       .label = tr("reload"),
       .child = idle ? Widget() : Spinner({.color = Colors::white, .thickness = 2, .size = 20}),
       .onPressed =
           idle ? std::function<void()>([this] { spawn(_checkPaid(true), "purchase check"); })
                : nullptr,
       .background = c::accent,
       .foreground = Colors::white,
       .height = 52.0,
       .expand = true}));
  // Copied into the button's closure, which must still work if awaiting_ changes; an order without
  // a payment address gets no reopen button.
  const std::string url = awaiting_ ? awaiting_->paymentUrl.value_or("") : std::string();
  if (!url.empty()) {
    rows.push_back(OutlinedButton(
        {.key = Key("purchase-awaiting-reopen"),
         .label = tr("purchase_awaiting_reopen"),
         .onPressed =
             [url] { spawn(CheckoutWindow::openPayment(url, "purchase"), "purchase reopen"); },
         .foreground = Colors::white,
         .height = 48.0,
         .expand = true}));
  }
  rows.push_back(TextButton({.key = Key("purchase-payment-not-completed"),
                             .label = tr("purchase_payment_not_completed"),
                             .onPressed = [this] { _paymentNotCompleted(); },
                             .foreground = c::muted,
                             .height = 44.0}));
  return ScrollView(
      {.key = Key("purchase-awaiting"),
       .child = Padding(checkoutColumnPadding(context()),
                        Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 16}))});
}

}  // namespace quelvo

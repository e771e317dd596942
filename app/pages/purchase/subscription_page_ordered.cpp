// An unpaid order resumed as it was ordered (its places, term and mode unchanged) is paid through
// its own pay call at its own amount; any change makes it a new order that replaces it.
#include <utility>

#include "localization/translations.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/my_api/pending_orders_api.h"
#include "utils/catalog_price.h"

namespace quelvo {

// Returns the resumed order only while the page still matches it, otherwise nullptr, which sends
// the amount shown back to the current prices. The pointer refers into the widget's inputs.
const PendingOrder* SubscriptionPageState::_orderedAsIs() const {
  const auto& in = widget().inputs;
  const auto& order = in.pendingOrder;
  if (!order || !in.routeUnchanged || order->invoiceId.empty() || order->amount.empty())
    return nullptr;
  // An order that carries no pricing id skips this test; one that does must match the selected
  // term's pricing.
  if (!order->pricingId.empty() && order->pricingId != pricingId_) return nullptr;
  if (order->subscription != recurring_) return nullptr;
  return &*order;
}

std::string SubscriptionPageState::_orderedAmount(const PendingOrder& order) {
  return formatCatalogPrice(order.amount) + " " + order.currency;
}

Task<void> SubscriptionPageState::_payOrdered() {
  const PendingOrder* ordered = _orderedAsIs();
  if (!ordered || busy_ || !_current()) co_return;
  // Copied because the inputs behind the pointer may be replaced while the payment call is
  // suspended.
  const PendingOrder order = *ordered;
  const Alive alive = this->alive();
  // Each attempt installs a fresh token, and owned() compares it by identity, so a late answer to
  // a superseded attempt changes nothing.
  const auto token = std::make_shared<int>(0);
  token_ = token;
  auto owned = [this, alive, token] { return alive && _current() && token_ == token; };
  const std::string method = method_;
  setState([&] {
    awaitingAmount_ = _orderedAmount(order);
    busy_ = true;
    error_.reset();
    block_.reset();
  });
  OwnerTest owner = [owned] { return std::optional<bool>(owned()); };
  auto paying = PendingOrdersApi::payPendingOrder(order.invoiceId, method, *scope_,
                                                  scope_->expectedAccountRevision(), owner);
  const DataOrFailure<std::string> url = co_await paying;
  if (!owned()) co_return;
  // A success without a usable link is treated as a failure: busy_ is released so the user can try
  // again.
  if (!url.isSuccess() || !url.value() || url.value()->empty()) {
    setState([&] {
      busy_ = false;
      error_ = url.message() ? url.message()->display() : tr("unexpected_error");
    });
    co_return;
  }
  auto opening = _openPayment(*url.value(), owned);
  if (!co_await opening) co_return;
  // Waiting begins only after the payment page has opened, and it follows the existing invoice and
  // service ids, as no new order was created.
  _awaitPayment(OrderResponse{
      .invoiceId = order.invoiceId, .serviceId = order.serviceId, .paymentUrl = *url.value()});
}

}  // namespace quelvo

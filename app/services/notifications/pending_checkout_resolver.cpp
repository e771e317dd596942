/*
 * Decides whether a started purchase still waits for payment and, if so, gives its start, price,
 * trial flag and location. The breadcrumb is loaded first and the unpaid orders second, with the
 * account scope checked after each wait. An open breadcrumb answers; a settled one is cleared, and
 * then, as when there was none, the first unpaid order stands in. A failed order query is kept
 * apart from an empty list, because not knowing the orders must not settle a breadcrumb.
 */
#include "services/notifications/pending_checkout_resolver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/pending_orders_api.h"

namespace quelvo {
namespace {

constexpr Logger kResolverLog("PendingCheckoutResolver");

// Digits, "." "," and blanks only: a bare amount that lacks its currency.
bool resolverBareAmount(const std::string& text) {
  // "12.50" and "1 200" pass, "$12" and "12 USD" do not. The unsigned char matters: the character
  // tests are undefined for negative values, which bytes outside ASCII can have.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isdigit(c) != 0 || c == '.' || c == ',' || std::isspace(c) != 0;
  });
}

// No amount means no price, since the currency alone would read as one. Trimming removes the blank
// that is left when the currency is empty.
std::optional<std::string> resolverOrderPrice(const PendingOrder& order) {
  if (order.amount.empty()) return std::nullopt;
  return trimText(order.amount + " " + order.currency);
}

// The order of the breadcrumb's own service comes first, else the first order. When resolve calls
// this, that fallback is reached only by a breadcrumb without a service id. The pointer leads into
// `orders` and lives only as long as that list.
const PendingOrder* resolverMatchingOrder(const CheckoutBreadcrumb& breadcrumb,
                                          const std::optional<std::vector<PendingOrder>>& orders) {
  if (!orders || orders->empty()) return nullptr;
  if (breadcrumb.serviceId) {
    for (const PendingOrder& order : *orders)
      if (order.serviceId == *breadcrumb.serviceId) return &order;
  }
  return &orders->front();
}

// An empty optional means the orders are unknown (timeout, failure, exception); an empty list
// means the backend answered and nothing is unpaid. The caller depends on this difference.
Task<std::optional<std::vector<PendingOrder>>> resolverFetchOrders(ReminderAccountScope scope) {
  try {
    auto fetching =
        withTimeout(PendingOrdersApi::getPendingOrders({.expectedAccountRevision = scope.revision}),
                    kPendingOrdersLimit);
    const auto answer = co_await fetching;
    if (!answer || !answer->isSuccess()) co_return std::nullopt;
    co_return answer->value().value_or(std::vector<PendingOrder>{});
  } catch (...) {
    // Cancellation has to pass through; swallowed here, it would look like unknown orders and the
    // cancelled work would go on.
    rethrowIfCancelled();
    kResolverLog.warn("pending orders unknown: {}",
                      describeException(std::current_exception()).logLine());
  }
  co_return std::nullopt;
}

}  // namespace

std::optional<std::string> ResolvedCheckout::displayPrice() const {
  if (!price) return std::nullopt;
  const std::string trimmed = trimText(*price);
  if (trimmed.empty()) return std::nullopt;
  return tidyPrice(trimmed);
}

// A trial hands over no price, even when one was resolved.
PendingCheckout ResolvedCheckout::forPlanner() const {
  return {.startedAt = HeldTime::local(startedAt),
          .price = trial ? std::nullopt : price,
          .freeTrial = trial};
}

std::optional<std::string> checkoutBreadcrumbPrice(const CheckoutBreadcrumb& breadcrumb,
                                                   const PendingOrder* matching) {
  const std::string price = trimText(breadcrumb.price.value_or(""));
  if (!price.empty()) {
    const std::string currency = trimText(breadcrumb.currency.value_or(""));
    // The currency is added only to a bare amount: "9.99" with "USD" becomes "9.99 USD", while
    // "$9.99" stays as it is because it already carries a sign.
    if (!currency.empty() && price.find(currency) == std::string::npos &&
        resolverBareAmount(price)) {
      return price + " " + currency;
    }
    return price;
  }
  if (matching != nullptr) return resolverOrderPrice(*matching);
  return std::nullopt;
}

Task<std::optional<ResolvedCheckout>> PendingCheckoutResolver::resolve(
    ActiveServiceList services, std::optional<ReminderAccountScope> given) {
  const ReminderAccountScope scope = given ? *given : ReminderAccount::capture();
  if (!scope.mayStore() || !MyAPI::auth()) co_return std::nullopt;
  auto loading = CheckoutBreadcrumbStore::load(scope);
  const std::optional<CheckoutBreadcrumb> breadcrumb = co_await loading;
  if (!scope.isCurrent()) co_return std::nullopt;
  auto fetching = resolverFetchOrders(scope);
  const std::optional<std::vector<PendingOrder>> orders = co_await fetching;
  if (!scope.isCurrent()) co_return std::nullopt;

  if (breadcrumb) {
    const auto& id = breadcrumb->serviceId;
    const bool paid = id && std::any_of(services.begin(), services.end(),
                                        [&](const auto& s) { return s && s->id == *id; });
    // Only a real answer that lacks the breadcrumb's service closes it: with id 7 and orders for 8
    // alone it is settled. Unknown orders or a breadcrumb without an id leave it open.
    const bool stillOpen = !orders || !id ||
                           std::any_of(orders->begin(), orders->end(),
                                       [&](const auto& order) { return order.serviceId == *id; });
    if (!paid && stillOpen) {
      const PendingOrder* matching = resolverMatchingOrder(*breadcrumb, orders);
      co_return ResolvedCheckout{.startedAt = breadcrumb->startedAt,
                                 .price = checkoutBreadcrumbPrice(*breadcrumb, matching),
                                 .trial = breadcrumb->freeTrial,
                                 .location = matching != nullptr ? matching->location : ""};
    }
    // A settled breadcrumb is removed so that later calls do not weigh it again; control then goes
    // on below, as another order may still be unpaid.
    auto clearing = CheckoutBreadcrumbStore::clear(scope);
    co_await clearing;
    if (!scope.isCurrent()) co_return std::nullopt;
  }
  if (orders && !orders->empty()) {
    const PendingOrder& first = orders->front();
    // An order without a billing date counts as started now, so its start moves with each call.
    co_return ResolvedCheckout{.startedAt = first.dateBilled.value_or(scheduler().wallNow()),
                               .price = resolverOrderPrice(first),
                               .trial = false,
                               .location = first.location};
  }
  co_return std::nullopt;
}

}  // namespace quelvo

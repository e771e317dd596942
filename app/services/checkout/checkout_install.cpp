/*
 * Connects the checkout code to its callers: one call to installCheckout runs two install
 * functions and fills the two Happ seams with the adapters defined here.
 */
#include "services/checkout/checkout_install.h"

#include <utility>

#include "services/checkout/checkout_open_policy.h"
#include "services/checkout/checkout_window.h"
#include "services/checkout/order_handoff_url.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/happ_connect_policy.h"

namespace quelvo {
namespace {

// The seam passes a bare title while openPayment takes an options struct, so the title is moved
// into one whose other fields keep their defaults.
Task<CheckoutOutcome> happCheckoutPayment(std::string url, std::string source, std::string title) {
  CheckoutWindowOptions options;
  options.title = std::move(title);
  return CheckoutWindow::openPayment(std::move(url), std::move(source), std::move(options));
}

std::string happOrderHandoff(std::string lang, std::string tier) {
  return buildOrderHandoffUrl(lang, tier);
}

}  // namespace

void installCheckout() {
  TrialAtCheckout::install();
  CheckoutOpenPolicy::install();
  auto& seams = HappConnectPolicy::checkoutSeams();
  seams.openPayment.install(happCheckoutPayment);
  seams.buildOrderHandoffUrl.install(happOrderHandoff);
}

}  // namespace quelvo

/*
 * Keeps one process-wide opener slot and routes the checkout seam for test carts to it; install
 * wires the seam but sets no opener, so open answers false until one is set.
 */
#include "features/nopay/home/nopay_test_cart_link.h"

#include <exception>
#include <utility>

#include "services/checkout_action.h"

namespace quelvo {

NopayTestCartLink::Opener& NopayTestCartLink::opener() {
  static Opener slot;
  return slot;
}

Task<bool> NopayTestCartLink::open(Fallback fallback, bool shared, std::string source) {
  // A copy, so replacing the opener during the wait does not destroy the one running.
  const Opener current = opener();
  if (!current) co_return false;
  try {
    Task<bool> opening = current(shared, std::move(source), std::move(fallback));
    co_return co_await opening;
  } catch (const std::exception&) {
  }
  co_return false;
}

void NopayTestCartLink::install() {
  checkoutActionSeams().openTestCart.install(
      [](bool shared, std::string source, std::function<void()> form) {
        return NopayTestCartLink::open(std::move(form), shared, std::move(source));
      });
}

}  // namespace quelvo

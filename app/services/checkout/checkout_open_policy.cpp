/*
 * Keeps two account switches in static fields, each beside the revision it was recorded under.
 * Recording drops an answer whose revision is no longer current, and reading compares the revision
 * again, so an account switch voids old values without clearing them.
 */
#include "services/checkout/checkout_open_policy.h"

#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"

namespace quelvo {

void CheckoutOpenPolicy::recordRuSbpV1Default(bool on, int64_t revision) {
  if (revision != MyAPI::accountRevision().value()) return;  // a late answer for another account
  _ruSbpV1Default = on;
  _revision = revision;
}

bool CheckoutOpenPolicy::ruSbpV1Default() {
  // With nothing recorded, neither comparison holds and the result is true. A false recorded under
  // revision 4 stops counting at revision 5.
  return !(_ruSbpV1Default == false && _revision == MyAPI::accountRevision().value());
}

void CheckoutOpenPolicy::recordCheckoutAb(const std::string& label, int64_t revision) {
  if (revision != MyAPI::accountRevision().value()) return;
  _checkoutAb = label;
  // Separate from _revision, so a new label does not make an old SBP answer look current.
  _checkoutAbRevision = revision;
}

std::string CheckoutOpenPolicy::checkoutAb() {
  return _checkoutAbRevision == MyAPI::accountRevision().value() ? _checkoutAb : std::string();
}

void CheckoutOpenPolicy::install() {
  AccountInfoApi::switchHooks().checkoutAbLabel = [](const std::string& label, int64_t revision) {
    recordCheckoutAb(label, revision);
  };
  AccountInfoApi::switchHooks().ruSbpV1Default = [](bool on, int64_t revision) {
    recordRuSbpV1Default(on, revision);
  };
}

void CheckoutOpenPolicy::resetForTest() {
  _ruSbpV1Default.reset();
  _revision.reset();
  _checkoutAb.clear();
  _checkoutAbRevision.reset();
}

}  // namespace quelvo

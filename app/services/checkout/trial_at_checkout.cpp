/*
 * Holds one answer together with the account revision it was read under, and compares that
 * revision with the live one on each query. A switch of account thus makes the answer stale
 * without anyone clearing it.
 */
#include "services/checkout/trial_at_checkout.h"

#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

int64_t trialAtCheckoutRevision() { return MyAPI::accountRevision().value(); }

}  // namespace

void TrialAtCheckout::record(bool allowedNow, int64_t revision) {
  if (revision != trialAtCheckoutRevision()) return;  // a late answer for another account
  const bool before = allowed();
  _answer = allowedNow;
  _revision = revision;
  // Compares effective values: after a switch a stale false already reads as true, so recording
  // true notifies nobody, while recording false does.
  if (allowed() != before) changes.setValue(changes.value() + 1);
}

bool TrialAtCheckout::allowed() {
  return !(_answer == false && _revision == trialAtCheckoutRevision());
}

bool TrialAtCheckout::known() {
  return _answer.has_value() && _revision == trialAtCheckoutRevision();
}

Task<void> TrialAtCheckout::ensureKnown() { return readyTask(); }

void TrialAtCheckout::install() {
  AccountInfoApi::switchHooks().trialAtCheckout = [](bool allowedNow, int64_t revision) {
    record(allowedNow, revision);
  };
}

void TrialAtCheckout::resetForTest() {
  changes.setValue(0);
  _answer.reset();
  _revision.reset();
}

}  // namespace quelvo

#pragma once
// The headers that tie this device's trial to an account when the user signs in or signs up.
#include <cstdint>
#include <map>
#include <string>

#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/offer/nopay_offer_cache.h"
#include "foundation/task.h"

namespace quelvo {

class NopayBindingHeaders {
 public:
  // All three are process-wide and outlive this object.
  NopayBindingHeaders(NopayTrialStore& store, NopayOfferCache& cache, NopayInstallKey& installKey,
                      int64_t maxAgeMs = kNopayStoredTrialMaxAgeMs);

  // "X-Nopay-Trial" (a stored trial young enough), "X-Device-ID" and "X-Nopay-Device-Key";
  // nothing when no trial binds, the last offer was not eligible and no arm is known. Fails
  // only when the install identity fails.
  Task<std::map<std::string, std::string>> forAuth();

 private:
  NopayTrialStore& store_;
  NopayOfferCache& cache_;
  NopayInstallKey& installKey_;
  int64_t maxAgeMs_;
};

}  // namespace quelvo

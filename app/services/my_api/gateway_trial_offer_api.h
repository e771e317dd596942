#pragma once
// The gateway's trial offer of a recurring subscription, and the owner it confirmed.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/gateway_trial_offer.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The client id the gateway trial offer confirmed, with the revision it belongs to.
struct TrialOfferOwner {
  std::string clientId;
  int64_t revision = 0;
};

class GatewayTrialOfferApi {
 public:
  // GET "/subscriptions/recurring/trial": the offer, or nothing (never fails).
  static Task<std::optional<GatewayTrialOffer>> gatewayTrialOffer(int termMonths);
  // The owner the last offer confirmed while its revision is still the account's.
  static std::optional<TrialOfferOwner> trialOfferOwner();
};

}  // namespace quelvo

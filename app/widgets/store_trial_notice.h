#pragma once
// The card of a store checkout that explains an auto-renewing store offer: its free trial and the
// price after it, or its recurring price, and a way to the store's subscription management.
#include <string>

#include "services/my_purch/store_offer.h"
#include "widgets/basic.h"

namespace quelvo {

// The store's subscription management page, opened in the browser.
inline constexpr const char* kStoreSubscriptionsUrl =
    "https://apps.apple.com/account/subscriptions";

class StoreTrialNotice : public StatelessWidget {
 public:
  explicit StoreTrialNotice(StoreOfferRef offer) : offer(std::move(offer)) {}
  StoreOfferRef offer;

  // "P1M", "P3M", "P6M", "P1Y"/"P12M" to their translated labels; any other text unchanged.
  static std::string periodLabel(const std::string& period);

  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "StoreTrialNotice"; }
};
Widget MakeStoreTrialNotice(StoreOfferRef offer, Key key = Key("store-trial-notice"));

}  // namespace quelvo

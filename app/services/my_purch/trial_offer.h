#pragma once
// A trial the web gateway sells at checkout: the backend's gateway offer joined with the
// account's checkout country, and the values every screen and event about the trial derive from
// it. Immutable; a changed country is a new value sharing the same offer.
#include <memory>
#include <string>
#include <string_view>

#include "models/gateway_trial_offer.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

// The one crypto-only checkout country ("IR"), after trimming and upper-casing.
bool isCryptoOnlyCheckoutCountry(std::string_view country);

class TrialOffer {
 public:
  TrialOffer(std::shared_ptr<const GatewayTrialOffer> offer, std::string checkoutCountry);

  const std::shared_ptr<const GatewayTrialOffer>& offer() const { return offer_; }
  const std::string& checkoutCountry() const { return checkoutCountry_; }
  // The same offer object with another country.
  TrialOffer withCheckoutCountry(std::string country) const;

  std::string productId() const;    // "gateway.subscription.<months>m"
  std::string period() const;       // "P<months>M"
  std::string price() const;        // "<price> <currency>"
  std::string fingerprint() const;  // "gateway|<months>|<price> <currency>|<first charge>"
  bool cryptoOnly() const;
  // What the trial-offer events carry.
  TrialOfferAnalytics::TrialOfferFacts facts() const;

 private:
  std::shared_ptr<const GatewayTrialOffer> offer_;
  std::string checkoutCountry_;
};

}  // namespace quelvo

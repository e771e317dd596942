/*
 * Derives the trial's product id, period, price text and event facts from one shared gateway offer
 * plus a checkout country. Nothing is cached: each value is built from the offer when asked for,
 * so the offer pointer must not be null.
 */
#include "services/my_purch/trial_offer.h"

#include <cctype>
#include <utility>

#include "localization/text_case.h"

namespace quelvo {

// An empty or all-blank country gives false. Otherwise the outer blanks go and case is ignored, so
// " ir\n" becomes "IR" and matches.
bool isCryptoOnlyCheckoutCountry(std::string_view country) {
  const auto first = country.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return false;
  const auto last = country.find_last_not_of(" \t\r\n\f\v");
  std::string code(country.substr(first, last - first + 1));
  code = upperAscii(code);
  return code == "IR";
}

TrialOffer::TrialOffer(std::shared_ptr<const GatewayTrialOffer> offer, std::string checkoutCountry)
    : offer_(std::move(offer)), checkoutCountry_(std::move(checkoutCountry)) {}

TrialOffer TrialOffer::withCheckoutCountry(std::string country) const {
  return TrialOffer(offer_, std::move(country));
}

std::string TrialOffer::productId() const {
  return "gateway.subscription." + std::to_string(offer_->months) + "m";
}

std::string TrialOffer::period() const { return "P" + std::to_string(offer_->months) + "M"; }

std::string TrialOffer::price() const { return offer_->price + " " + offer_->currency; }

// The checkout country is not part of it, so a value made by withCheckoutCountry keeps the same
// fingerprint even if cryptoOnly changes.
std::string TrialOffer::fingerprint() const {
  return "gateway|" + std::to_string(offer_->months) + "|" + price() + "|" + offer_->firstCharge;
}

bool TrialOffer::cryptoOnly() const { return isCryptoOnlyCheckoutCountry(checkoutCountry_); }

TrialOfferAnalytics::TrialOfferFacts TrialOffer::facts() const {
  TrialOfferAnalytics::TrialOfferFacts f;
  f.productId = productId();
  f.trialDays = offer_->days;
  f.termMonths = offer_->months;
  f.cryptoOnly = cryptoOnly();
  return f;
}

}  // namespace quelvo

#pragma once
// Which promo codes a checkout offers for a term and how an offer button reads. First-hour codes
// (the free tier's first-hour prefix) are never offered for a 12-month term; the automatic annual
// code of the free tier's UI policy is offered for it even when the backend did not list it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// Configuration values, not secrets: the first letters of the free tier's first-hour code, and
// the automatic annual code the free tier's UI policy names by default.
inline constexpr std::string_view kFirstHourPromoPrefix = "GLOWX";
inline constexpr std::string_view kDefaultAnnualPromoCode = "BLUM83";

// The trimmed, upper-cased code when enabled and neither blank nor "NONE"; else "".
std::string annualAutoPromoCode(std::string_view code, bool enabled);
// A first-hour code at a 12-month term.
bool promoHiddenForTerm(std::string_view code, int termMonths);
// "name · CODE" for a name of its own, else "CODE · −N%" with a percent above 0, else the code.
std::string promoOfferLabel(const nlohmann::json& offer);
// The offers for the term, in order; at 12 months without first-hour codes and with the annual
// code added (its percent from its last one or two digits) unless listed.
std::vector<nlohmann::json> visiblePromoOffers(const std::vector<nlohmann::json>& offers,
                                               int termMonths, std::string_view annualCode);

}  // namespace quelvo

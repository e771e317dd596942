#include "utils/promo_term_rule.h"

#include "models/lenient_text.h"

namespace quelvo {
namespace {

// A member as text: a string as it is, anything else (numbers, booleans) as JSON; absent: "".
std::string offerText(const nlohmann::json& offer, const char* key) {
  if (!offer.is_object()) return {};
  const auto it = offer.find(key);
  if (it == offer.end() || it->is_null()) return {};
  return jsonTextForm(*it);
}

bool firstHourCode(std::string_view code) {
  return upperCodeText(code).starts_with(kFirstHourPromoPrefix);
}

}  // namespace

std::string annualAutoPromoCode(std::string_view code, bool enabled) {
  const std::string normal = upperCodeText(code);
  if (!enabled || normal.empty() || normal == "NONE") return {};
  return normal;
}

bool promoHiddenForTerm(std::string_view code, int termMonths) {
  return termMonths == 12 && firstHourCode(code);
}

std::string promoOfferLabel(const nlohmann::json& offer) {
  const std::string code = offerText(offer, "code");
  const std::string name = trimText(offerText(offer, "name"));
  if (!name.empty() && upperCodeText(name) != upperCodeText(code)) return name + " · " + code;
  if (offer.is_object()) {
    const auto it = offer.find("percent");
    if (it != offer.end() && it->is_number() && it->get<double>() > 0)
      return code + " · \u2212" + it->dump() + "%";
  }
  return code;
}

std::vector<nlohmann::json> visiblePromoOffers(const std::vector<nlohmann::json>& offers,
                                               int termMonths, std::string_view annualCode) {
  std::vector<nlohmann::json> kept;
  for (const auto& offer : offers) {
    if (termMonths == 12 && firstHourCode(offerText(offer, "code"))) continue;
    kept.push_back(offer);
  }
  if (termMonths != 12 || annualCode.empty()) return kept;
  const std::string annual = upperCodeText(annualCode);
  for (const auto& offer : kept) {
    if (upperCodeText(offerText(offer, "code")) == annual) return kept;
  }
  // Without a percent: the digits of a code's name are no discount; the chip shows the quoted
  // one once it is applied.
  kept.push_back({{"code", std::string(annualCode)}});
  return kept;
}

}  // namespace quelvo

#pragma once
// What the service charges for "/orders/create", as its answer's "cash_amount" says: the asked
// pricing's price (its shared price on the shared tier) for each place ordered, less the promo
// code's discount and the referral balance it spends. The purchase page refuses an order that
// charges other than it showed, so its fakes charge as the service would.
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/http_exchange.h"

namespace quelvo::testing {

struct ServiceCharges {
  std::map<std::string, double> prices;        // pricing id -> one place
  std::map<std::string, double> sharedPrices;  // pricing id -> one shared place
  std::map<std::string, double> promoOff;      // promo code -> amount off
  double balance = 0;                          // the account's referral balance

  double charge(const nlohmann::json& body) const {
    const std::string id = body.value("pricing_id", "");
    const auto& list = body.value("vpn_tier", "") == "shared" ? sharedPrices : prices;
    const auto price = list.find(id);
    if (price == list.end()) return 0;
    const auto listed =
        static_cast<int64_t>(body.value("locations", nlohmann::json::array()).size());
    const int64_t places = std::max({int64_t{1}, body.value("quantity", int64_t{1}), listed});
    double total = price->second * static_cast<double>(places);
    if (const auto off = promoOff.find(body.value("promo_code", "")); off != promoOff.end())
      total -= off->second;
    if (body.value("use_referral_balance", false)) total -= std::min(balance, total);
    return std::round(total * 100) / 100;
  }
  // The answer to an order: answer with the amount this order charges.
  fakes::FakeHandler answering(nlohmann::json answer) const {
    return [charges = *this, answer](const fakes::FakeRequest& r) {
      nlohmann::json charged = answer;
      charged["cash_amount"] = charges.charge(r.json());
      return fakes::FakeResponse::success(charged);
    };
  }
};

}  // namespace quelvo::testing

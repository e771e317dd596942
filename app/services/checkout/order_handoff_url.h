#pragma once
// The link to the order page of the account web site, for a purchase finished on the site: the
// site base, its language prefix and "/account-page/order", with the checked order choices as
// its query ("promo", "term_months", "vpn_tier", "group_id", "city_id", in this order).
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

struct OrderHandoffOptions {
  std::optional<std::string> groupId;
  std::optional<std::string> cityId;  // only after a group
  std::optional<std::string> promoCode;
  std::optional<int> termMonths;  // 1, 3, 6 or 12
};

// A choice that fails its check is left out; with none left the link has no query.
std::string buildOrderHandoffUrl(std::string_view lang, const std::optional<std::string>& tier,
                                 const OrderHandoffOptions& options = {});

// The promo code trimmed and upper-cased when it has the form of one (3 to 64 capitals, digits,
// "_" or "-", a capital or digit first); none otherwise.
std::optional<std::string> handoffPromoCode(std::string_view code);

}  // namespace quelvo

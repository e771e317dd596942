#pragma once
// The gift catalogue's store products: three one-time gifts and three gift subscriptions of 1, 3
// and 12 months, each the application id followed by its suffix.
#include <array>
#include <string>
#include <string_view>

#include "foundation/app_id.h"

namespace quelvo {

inline constexpr std::array<std::string_view, 3> kGiftStoreSuffixes = {
    ".gift.1month.q1", ".gift.3months.q1", ".gift.12months.q1"};
inline constexpr std::array<std::string_view, 3> kGiftSubscriptionStoreSuffixes = {
    ".gift.sub.1month", ".gift.sub.3months", ".gift.sub.12months"};

namespace gift_store_detail {
inline bool isAppIdWithSuffix(std::string_view id, std::string_view suffix) {
  const std::string_view app = kAppId;
  return id.size() == app.size() + suffix.size() && id.starts_with(app) && id.ends_with(suffix);
}
}  // namespace gift_store_detail

// One of the three one-time gift ids.
inline bool isGiftStoreProduct(std::string_view productId) {
  for (const auto suffix : kGiftStoreSuffixes) {
    if (gift_store_detail::isAppIdWithSuffix(productId, suffix)) return true;
  }
  return false;
}

// One of the three gift subscription ids.
inline bool isGiftSubscriptionStoreProduct(std::string_view productId) {
  for (const auto suffix : kGiftSubscriptionStoreSuffixes) {
    if (gift_store_detail::isAppIdWithSuffix(productId, suffix)) return true;
  }
  return false;
}

}  // namespace quelvo

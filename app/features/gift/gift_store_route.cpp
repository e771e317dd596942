/*
 * Names the store platform from one process-wide replaceable answer, falling back to
 * GiftPurchaseAccess::storePlatform() while that answer is empty.
 */
#include "features/gift/gift_store_route.h"

#include "features/gift/gift_access.h"

namespace quelvo {
namespace {

// Built on first use and starts empty, so the fallback applies until a function is set.
std::function<StorePlatform()>& giftStoreRouteAnswer() {
  static std::function<StorePlatform()> answer;
  return answer;
}

}  // namespace

StorePlatform GiftStoreRoute::platform() {
  const auto& answer = giftStoreRouteAnswer();
  return answer ? answer() : GiftPurchaseAccess::storePlatform();
}

void GiftStoreRoute::setPlatformForTest(std::function<StorePlatform()> answer) {
  giftStoreRouteAnswer() = std::move(answer);
}

void GiftStoreRoute::resetForTest() { giftStoreRouteAnswer() = nullptr; }

}  // namespace quelvo

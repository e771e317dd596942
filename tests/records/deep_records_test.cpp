// Backend records read from plain JSON refuse data nested past the limit before the conversion to
// their ordered form copies it (that copy recurses once per level).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "models/gateway_trial_offer.h"
#include "models/record_json.h"

namespace quelvo {
namespace {

nlohmann::json deepObject(int levels) {
  const std::string text =
      "{\"id\":1,\"x\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
  return nlohmann::json::parse(text);
}

TEST(DeepRecords, PlainJsonNestedTooDeeplyIsRefusedBeforeItIsCopied) {
  const nlohmann::json deep = deepObject(20000);
  EXPECT_THROW(ActiveService::fromJson(deep), RecordTypeError);
  EXPECT_THROW(PendingOrder::fromJson(deep), RecordTypeError);
  EXPECT_THROW(SuspendedService::fromJson(deep), RecordTypeError);
  EXPECT_FALSE(GatewayTrialOffer::fromJson(deep).has_value());
  // Shallow extras still read.
  EXPECT_NO_THROW(ActiveService::fromJson(deepObject(3)));
}

}  // namespace
}  // namespace quelvo

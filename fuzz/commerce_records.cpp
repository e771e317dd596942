// Promo quotes and blocks, recurring subscriptions and slots, shared capacity answers: lenient
// readers never fail, strict ones only refuse with RecordTypeError.
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/gateway_refusals.h"
#include "models/order_records.h"
#include "models/promo_quote.h"
#include "models/recurring_subscription.h"
#include "models/shared_capacity.h"

using namespace quelvo;

// Parses the input once, as ordered JSON at most 64 levels deep, and passes that one value to each
// reader in turn. The two strict readers may throw RecordTypeError, which is caught on the spot so
// the rest still run. Any other exception, or that one from another reader, escapes and ends the
// run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::ordered_json value = fuzz::parseOrdered(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  try {
    (void)PromoQuote::fromJson(value, "cart");
  } catch (const RecordTypeError&) {
  }
  (void)PromoBlock::tryParse(value);
  try {
    const std::string once = OrderResponse::fromJson(value).toJson().dump();
    // Compares the second text with the first, not with the input, which the reader need not keep
    // whole.
    FUZZ_CHECK(OrderResponse::fromJson(RecordJson::parse(once)).toJson().dump() == once);
  } catch (const RecordTypeError&) {
  }
  // The copy recurses through every level of the value, so it relies on the depth limit applied at
  // parsing.
  const nlohmann::json plain(value);
  (void)GatewayUnavailable::fromResponse(plain, "card", true);
  (void)RuClosedAnswer::fromResponse(409, plain);
  (void)EntryExistsAnswer::fromResponse(plain);
  if (const auto answer = SharedCapacityAnswer::fromResponse(value)) {
    FUZZ_CHECK(answer->capacity.availableNow >= 0 && answer->capacity.maxAvailable <= 1000);
    (void)answer->offerable();
  }
  if (value.is_object()) {
    const auto subscription = RecurringSubscription::fromJson(value);
    (void)subscription.canPayOrRenew();
    (void)subscription.needsPaymentConfirmation();
    const auto slots = SubscriptionSlots::fromJson(value);
    (void)slots.forTier("shared", true);
    (void)slots.withoutStore();
  }
  return 0;
}

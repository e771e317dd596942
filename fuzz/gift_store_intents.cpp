// The purchase intents and the Google Play quote the backend issues before a gift is paid in a
// store: any JSON gives an intent or the invalid_argument refusal, a quote's window is short and
// forward, and an intent names a gift, an invoice and a store token of the right forms.
#include "features/gift/gift_store_intents.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "features/gift/gift_store_products.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

namespace {

template <class Intent>
void checkCommon(const Intent& intent) {
  FUZZ_CHECK(intent.giftId > 0);
  FUZZ_CHECK(!intent.invoiceId.empty());
  FUZZ_CHECK(intent.storeAccountToken.size() == 36);
  FUZZ_CHECK(intent.status == "pending_payment" || intent.isSettled());
}

void checkQuote(const GiftGoogleQuote& quote) {
  FUZZ_CHECK(quote.amountMicros > 0);
  FUZZ_CHECK(quote.observedAt < quote.expiresAt);
  FUZZ_CHECK(quote.expiresAt - quote.observedAt <= std::chrono::seconds(900));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  try {
    checkCommon(GiftAppleIntent::fromJson(value));
  } catch (const std::invalid_argument&) {
  }
  try {
    checkQuote(GiftGoogleQuote::fromJson(value));
  } catch (const std::invalid_argument&) {
  }
  try {
    const GiftGoogleIntent intent = GiftGoogleIntent::fromJson(value);
    checkCommon(intent);
    checkQuote(intent.quote);
    FUZZ_CHECK(isGiftStoreProduct(intent.productId) && intent.productId == intent.quote.productId);
  } catch (const std::invalid_argument&) {
  }
  try {
    const GiftGoogleSubscriptionIntent intent = GiftGoogleSubscriptionIntent::fromJson(value);
    checkCommon(intent);
    FUZZ_CHECK(isGiftSubscriptionStoreProduct(intent.productId) && !intent.basePlanId.empty());
  } catch (const std::invalid_argument&) {
  }
  return 0;
}

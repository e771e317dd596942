// A service's renewal information, the store's approved price of a shared VPN and the gateway's
// trial offer: any JSON reads or fails with a record type error, a quote and an offer write back
// to what was read, and a price in minor units is a whole number of them, or none.
#include <algorithm>
#include <cctype>
#include <string>

#include "fuzz_input.h"
#include "models/gateway_trial_offer.h"
#include "models/record_json.h"
#include "models/service_renewal_info.h"
#include "models/shared_store_quote.h"

using namespace quelvo;

namespace {

bool digitsOnly(const std::string& text) {
  return !text.empty() && text.front() != '0' &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

void checkMinor(const std::string& price, std::optional<int64_t> digits) {
  const auto minor = sharedStoreMinorUnits(price, digits);
  if (!minor) return;
  FUZZ_CHECK(digitsOnly(*minor));
  FUZZ_CHECK(digitsOnly(sharedStoreDigitsTimes(*minor, 3)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  for (int digits = 0; digits <= 4; ++digits) checkMinor(text, digits);
  checkMinor(text, std::nullopt);

  const RecordJson value = fuzz::parseOrdered(text);
  if (value.is_discarded()) return 0;

  try {
    const ServiceRenewalInfo info = ServiceRenewalInfo::fromJson(value);
    for (const auto& option : info.options) {
      FUZZ_CHECK(!option.pricingId.empty() && option.term >= 1);
      FUZZ_CHECK(option.months() >= 1);
    }
    if (info.subscribeOffer) FUZZ_CHECK(!info.subscribeOffer->options.empty());
  } catch (const RecordTypeError&) {
  }

  const SharedStoreQuote quote = SharedStoreQuote::fromJson(value);
  FUZZ_CHECK(SharedStoreQuote::fromJson(RecordJson::parse(quote.toJson().dump())) == quote);
  (void)quote.unexpired();
  checkMinor(quote.price, quote.currencyMinorDigits);

  if (const auto offer = GatewayTrialOffer::fromJson(value)) {
    FUZZ_CHECK(!offer->price.empty());
    FUZZ_CHECK(GatewayTrialOffer::fromJson(offer->toJson()) == *offer);
  }
  return 0;
}

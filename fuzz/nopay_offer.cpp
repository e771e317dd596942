// The trial's offer answer: any JSON reads or fails with the trial's format error (a price
// hint's store products without "one"), and an offer writes back the same bytes.
#include "features/nopay/models/nopay_offer.h"

#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  try {
    const NopayOffer offer = NopayOffer::fromJson(value);
    const std::string once = offer.toJson().dump();
    const NopayOffer again = NopayOffer::fromJson(nlohmann::json::parse(once));
    FUZZ_CHECK(again.toJson().dump() == once);
    FUZZ_CHECK(!offer.needsKey() || !offer.eligible);
    // An unknown price route is written as "none" and reads back as `none`; from there on the
    // records are stable.
    const NopayOffer third = NopayOffer::fromJson(nlohmann::json::parse(again.toJson().dump()));
    FUZZ_CHECK(third == again);
    if (third.priceHint) {
      FUZZ_CHECK(PriceHintHash()(*third.priceHint) == PriceHintHash()(*again.priceHint));
    }
  } catch (const NopayFormatException& e) {
    FUZZ_CHECK(e.text() == "one: non-empty string expected");
  }
  return 0;
}

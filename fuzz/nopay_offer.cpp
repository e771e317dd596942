// The trial's offer answer: any JSON reads or fails with the trial's format error (a price
// hint's store products without "one"), an offer writes back the same bytes, and its minutes
// work as flow C's stage 1.
#include "features/nopay/models/nopay_offer.h"

#include <string>

#include "features/nopay/flow_c/nopay_c_ladder.h"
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
    // The offer's minutes are flow C's stage 1.
    TrialStatus connected;
    connected.connectedAt = NopayTime{};
    (void)nopayCLadder(connected, offer.minutes.value_or(5));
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

// Purchase and promo links: any text is answered without a crash; an entry's ids and promo keep
// their patterns, and a found promo code is a normalised one.
#include <string>

#include "fuzz_input.h"
#include "services/promo_links.h"
#include "services/purchase_entry.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (const auto entry = purchaseEntryFromUri(text)) {
    FUZZ_CHECK(!entry->term || *entry->term == 1 || *entry->term == 3 || *entry->term == 6 ||
               *entry->term == 12);
    FUZZ_CHECK(!entry->promo || PromoLinks::normalize(*entry->promo) == entry->promo);
    FUZZ_CHECK(!entry->service || (entry->service->size() <= 19 && entry->renew));
    FUZZ_CHECK(!entry->invoice || entry->invoice->size() <= 64);
  }
  if (const auto code = PromoLinks::fromText(text))
    FUZZ_CHECK(PromoLinks::normalize(*code) == code);
  (void)upsellAltOf(text);
  return 0;
}

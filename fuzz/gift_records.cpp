// Gift records and gift codes from outside: any JSON gives a record without failing (a catalogue
// may refuse as unreadable), and any text gives a code of the canonical shape or none.
#include <string>

#include "features/gift/gift_links.h"
#include "features/gift/gift_models.h"
#include "features/gift/gift_store_products.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

namespace {

bool canonicalGiftCode(const std::string& code) {
  if (code.size() != 16) return false;
  for (const char c : code) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (auto code = GiftLinks::codeFromText(text)) FUZZ_CHECK(canonicalGiftCode(*code));
  if (auto code = GiftCode::normalize(text)) {
    FUZZ_CHECK(canonicalGiftCode(*code));
    FUZZ_CHECK(GiftCode::normalize(*code) == code);
  }
  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded() || !value.is_object()) return 0;
  const Gift gift = Gift::fromJson(value);
  FUZZ_CHECK(gift.billing == "once" || gift.billing == "subscription");
  FUZZ_CHECK(!gift.lang.empty());
  for (const auto& [lang, share] : gift.shareText) FUZZ_CHECK(!share.empty());
  if (gift.recurring)
    FUZZ_CHECK(!gift.recurring->provider.empty() && !gift.recurring->status.empty());
  const GiftCard card = GiftCard::fromJson(value);
  FUZZ_CHECK(!card.state.empty() && !card.lang.empty());
  (void)GiftCreated::fromJson(value);
  (void)GiftRedeemed::fromJson(value);
  try {
    const GiftCatalog catalog = GiftCatalog::fromJson(value);
    for (const auto& term : catalog.terms)
      FUZZ_CHECK(term.termMonths >= 1 && !term.currency.empty());
    FUZZ_CHECK(catalog.maxName >= 1 && catalog.maxMessage >= 1);
    for (const auto& [months, id] : catalog.appleProducts) FUZZ_CHECK(isGiftStoreProduct(id));
    for (const auto& [months, id] : catalog.subscription.googleProducts)
      FUZZ_CHECK(isGiftSubscriptionStoreProduct(id));
  } catch (const GiftCatalogUnreadable&) {
    // A list key that is not a list: the catalogue is unreadable, by design.
  }
  return 0;
}

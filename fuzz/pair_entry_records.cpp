// The pair entry's records as the backend sends them: the entry options of an exit, the free
// order's reply and any instant. Any JSON gives a record (or none) without failing, and what the
// records promise holds.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/pair_entry.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  (void)parseEntryUtc(nlohmann::json(text));
  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded()) return 0;

  const auto options = EntryOptions::fromJson(value);
  FUZZ_CHECK(options.has_value() == value.is_object());
  if (options) {
    const EntryKind initial = options->initialKind();
    const EntryOption* chosen = options->option(initial);
    FUZZ_CHECK(initial == options->defaultKind || (chosen && chosen->available));
    for (const auto& o : options->options) {
      FUZZ_CHECK(!o.promo.applied || o.promo.code);
      if (o.order) FUZZ_CHECK(!o.order->pricingId.empty());
      if (o.price) (void)o.price->label();
      for (const auto& r : o.regions) (void)r.name("ru");
    }
    if (options->currentEntry && options->currentEntry->trial)
      (void)options->currentEntry->trial->daysLeft(WallTime());
  }
  const EntryOrderResult order = EntryOrderResult::fromJson(value);
  FUZZ_CHECK(order.isFree() != order.isError());
  (void)parseEntryUtc(value);
  return 0;
}

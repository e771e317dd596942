// The length of a price in months from its term and period texts: never fails, never negative,
// never above its ceiling, whatever the texts hold.
#include "utils/pricing_duration.h"

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  const size_t cut = input.find('\n');
  Pricing price;
  price.term = input.substr(0, cut);
  if (cut != std::string::npos) price.period = input.substr(cut + 1);
  const int months = pricingDurationMonths(price);
  FUZZ_CHECK(months >= 0 && months <= 100000);
  return 0;
}

// A store's price text taken apart and another amount written the same way: never fails, and the
// result keeps the text's prefix and suffix, whatever the text holds.
#include "fuzz_input.h"
#include "models/store_price_format.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  const size_t cut = input.find('\n');
  const std::string currency = cut == std::string::npos ? "USD" : input.substr(0, cut);
  const std::string text = cut == std::string::npos ? input : input.substr(cut + 1);
  if (const auto t = StorePriceTemplate::parse(text, currency)) {
    FUZZ_CHECK(t->decimals >= 0 && t->decimals <= 3);
    const std::string written = t->format(1234.4);
    FUZZ_CHECK(written.starts_with(t->prefix) && written.ends_with(t->suffix));
  }
  (void)formatLikeStorePrice(currency, text, -0.005);
  return 0;
}

// The stored test cart: any JSON gives a cart with a trial and an exit country, or none, and a
// read cart writes back to the same cart.
#include "features/nopay/events/nopay_test_cart.h"

#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  const auto cart = NopayTestCart::fromJson(value);
  if (!cart) return 0;
  FUZZ_CHECK(!cart->exit.country.empty());
  FUZZ_CHECK(cart->tab == "personal" || cart->tab == "shared");
  const auto again = NopayTestCart::fromJson(parseJsonBounded(cart->toJson().dump()));
  FUZZ_CHECK(again && again->signature() == cart->signature());
  // An unbound cart binds to the account; a bound one keeps its own.
  const NopayTestCart bound = cart->boundTo("k");
  FUZZ_CHECK(bound.account == (cart->account.empty() ? std::string("k") : cart->account));
  FUZZ_CHECK(bound.belongsTo(bound.account));
  return 0;
}

#include "services/shared_price_hint.h"

namespace quelvo {
namespace {

SharedPriceHint::Receiver& receiver() {
  static SharedPriceHint::Receiver* r = new SharedPriceHint::Receiver();
  return *r;
}

}  // namespace

void SharedPriceHint::remember(const std::vector<VpnCountry>& countries) {
  if (const auto& r = receiver()) r(countries);
}

void SharedPriceHint::setReceiver(Receiver r) { receiver() = std::move(r); }

}  // namespace quelvo

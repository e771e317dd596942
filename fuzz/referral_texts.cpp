// The referral texts read from outside: a link promo code's percent never fails and stays in
// range; a typed payout amount never lets a non-number through (its sign is kept: the minimum
// refuses a negative one).
#include <cmath>
#include <string>

#include "fuzz_input.h"
#include "pages/settings/referral_page.h"
#include "services/referral_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (const auto percent = quelvo::ReferralLinks::percentFromCode(text))
    FUZZ_CHECK(*percent >= 1 && *percent <= 99);
  const double amount = quelvo::referralPayoutAmount(text);
  FUZZ_CHECK(std::isfinite(amount));
  return 0;
}

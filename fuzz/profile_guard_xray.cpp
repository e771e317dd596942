// The profile guard on xray JSON profiles: any text is accepted or refused with a reason,
// and what it sends (re-encoded) passes again unchanged.
#include <string>

#include "fuzz_input.h"
#include "kestrix/core/guard/profile_guard.h"

using kestrix::core::guard::GuardedProfile;
using kestrix::core::guard::guardProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const GuardedProfile guarded = guardProfile("vless", fuzz::text(data, size));
  if (!guarded.accepted()) {
    FUZZ_CHECK(!guarded.refusal.empty());
    return 0;
  }
  const GuardedProfile again = guardProfile("vless", *guarded.text);
  FUZZ_CHECK(again.accepted() && *again.text == *guarded.text);
  return 0;
}

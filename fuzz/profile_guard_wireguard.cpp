// The profile guard on WireGuard-style profiles: any text is accepted or refused with a reason,
// and what it accepts passes again unchanged.
#include <string>

#include "fuzz_input.h"
#include "models/vpn_protocol_type.h"
#include "services/my_vpn/profile_guard.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const GuardedProfile guarded = guardProfile(VPNProtocolType::wireguard, fuzz::text(data, size));
  if (!guarded.accepted()) {
    FUZZ_CHECK(!guarded.refusal.empty());
    return 0;
  }
  const GuardedProfile again = guardProfile(VPNProtocolType::wireguard, *guarded.text);
  FUZZ_CHECK(again.accepted() && *again.text == *guarded.text);
  return 0;
}

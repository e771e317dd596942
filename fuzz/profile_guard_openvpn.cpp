// The profile guard on OpenVPN, PPP and OpenConnect texts: any text is accepted byte for byte or
// refused with a reason, and outside inline blocks a command hook never slips through.
#include <string>

#include "fuzz_input.h"
#include "kestrix/core/guard/profile_guard.h"

using kestrix::core::guard::GuardedProfile;
using kestrix::core::guard::guardProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  for (const char* protocol : {"openvpn", "pptp", "openconnect"}) {
    const GuardedProfile guarded = guardProfile(protocol, text);
    if (guarded.accepted()) {
      FUZZ_CHECK(*guarded.text == text);
    } else {
      FUZZ_CHECK(!guarded.refusal.empty());
    }
  }
  // Without "<" there is no block to hide in, so an appended hook is always seen.
  if (text.find('<') == std::string::npos) {
    FUZZ_CHECK(!guardProfile("openvpn", text + "\nup /bin/sh\n").accepted());
    FUZZ_CHECK(!guardProfile("pptp", text + "\nplugin x.so\n").accepted());
  }
  return 0;
}

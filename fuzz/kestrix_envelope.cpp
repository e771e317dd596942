// Premium envelopes and enrolment descriptors: the tests never fail, and verification refuses a
// text that is not an envelope with the envelope error before anything else is looked at.
#include <string>

#include "fuzz_input.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const bool envelope = KestrixVPNProtocol::hasEnvelope(text);
  const auto verified = KestrixVPNProtocol::verifyEnvelope(text, WallTime{});
  if (!envelope) {
    FUZZ_CHECK(!verified.ok());
    FUZZ_CHECK(verified.error().message == kKestrixInvalidEnvelope);
  }
  if (verified.ok()) FUZZ_CHECK(verified.value().is_object());
  (void)KestrixVPNProtocol::isEnrollmentDescriptor(text);
  return 0;
}

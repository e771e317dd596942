// The lease reply of a speed-test point: any JSON reads without a crash; an address that passes
// the point check is exactly "https://A.B.C.D:19443", whatever case the reply spelt its scheme
// in; the certificate blocks are pieces of the text, each one whole block.
#include "features/best_location/speed_point.h"

#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  const nlohmann::json reply = fuzz::parse(input);
  if (!reply.is_discarded()) {
    try {
      const SpeedPoint point = SpeedPoint::fromLease(reply);
      if (SpeedPoint::isPointAddress(point.url)) {
        FUZZ_CHECK(point.url.rfind("https://", 0) == 0);
        FUZZ_CHECK(point.url.size() >= 21 && point.url.substr(point.url.size() - 6) == ":19443");
      }
    } catch (const SpeedPointError&) {
    }
  }
  if (SpeedPoint::isPointAddress(input)) FUZZ_CHECK(input.find('/', 8) == std::string::npos);
  for (const auto& block : SpeedPoint::certificateBlocks(input)) {
    FUZZ_CHECK(input.find(block) != std::string::npos);
    FUZZ_CHECK(block.rfind("-----BEGIN CERTIFICATE-----", 0) == 0);
    FUZZ_CHECK(block.size() >= 52 &&
               block.substr(block.size() - 25) == "-----END CERTIFICATE-----");
  }
  return 0;
}

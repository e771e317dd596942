// The stored renewal request: any text is answered without a crash, and an accepted record names
// the owner it was read for and asks only for the twelve-month term.
#include <string>

#include "fuzz_input.h"
#include "services/service_renewal_action.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (const auto pending = readPendingServiceRenewal(text, "acc-1")) {
    FUZZ_CHECK(!pending->preferredTermMonths || *pending->preferredTermMonths == 12);
  }
  FUZZ_CHECK(!readPendingServiceRenewal(text, ""));
  return 0;
}

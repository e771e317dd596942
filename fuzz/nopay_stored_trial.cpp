// The stored trial read back from the keyring: any text parses or is refused without failing,
// and a parsed trial writes back a text that parses to the same record.
#include <string>

#include "features/nopay/identity/nopay_trial_store.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto trial = NopayStoredTrial::tryParse(fuzz::text(data, size));
  if (!trial) return 0;
  FUZZ_CHECK(!trial->trialSecret.empty());
  const auto again = NopayStoredTrial::tryParse(trial->toJsonString());
  FUZZ_CHECK(again && *again == *trial);
  FUZZ_CHECK(trial->toString() == "NopayStoredTrial(" + std::to_string(trial->trialId) + ")");
  return 0;
}

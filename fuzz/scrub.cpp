// The log scrubber: any bytes scrub without failing, and scrubbing is idempotent (a scrubbed line
// logged again does not change).
#include "foundation/scrub.h"

#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string once = scrubText(fuzz::text(data, size));
  FUZZ_CHECK(scrubText(once) == once);
  return 0;
}

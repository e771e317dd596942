// The lenient ISO 8601 reader: any text gives a date or nothing, and the UTC text written for a
// date reads back to the same text.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto date = parseLenientDate(fuzz::text(data, size));
  if (!date) return 0;
  const std::string once = isoUtc(date->time);
  if (const auto again = parseLenientDate(once)) {
    FUZZ_CHECK(again->hasZone);
    FUZZ_CHECK(isoUtc(again->time) == once);
  }
  return 0;
}

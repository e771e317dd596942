// The stored round-trip times: any text merges without a crash, every merged row is valid, and
// the text written for the merged rows merges back to the same rows.
#include "services/location_rtt_cache/location_rtt_cache.h"

#include <stdexcept>
#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LocationRttCache::resetForTest();
  try {
    LocationRttCache::_mergeStored(fuzz::text(data, size));
  } catch (const std::out_of_range&) {
  }
  const auto rows = LocationRttCache::rowsForTest();
  for (const auto& [key, row] : rows) {
    FUZZ_CHECK(!key.empty());
    FUZZ_CHECK(row.ms >= 1);
  }
  // Far past or future rows are left out when written; compare what a round trip keeps.
  const std::string once = LocationRttCache::_storedText();
  LocationRttCache::resetForTest();
  LocationRttCache::_mergeStored(once);
  FUZZ_CHECK(LocationRttCache::_storedText() == once);
  return 0;
}

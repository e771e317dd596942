// The remembered start: any JSON gives a start for its trial or none (a format error at most),
// and a read start writes back with every host "-" and every port 22.
#include <exception>
#include <optional>
#include <string>

#include "features/nopay/home/nopay_memories.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  std::optional<NopayStart> start;
  try {
    start = NopayStartMemory::startOf(value, 41);
  } catch (const NopayFormatException&) {
    return 0;
  }
  if (!start) return 0;
  FUZZ_CHECK(start->trialId == 41);
  FUZZ_CHECK(start->trialSecret.empty());
  const NopayOrderedJson record = NopayStartMemory::recordOf(*start);
  for (const auto& c : record["singles"])
    FUZZ_CHECK(c["host"].get<std::string>() == "-" && c["port"].get<int64_t>() == 22);
  for (const auto& e : record["entries"])
    FUZZ_CHECK(e["host"].get<std::string>() == "-" && e["port"].get<int64_t>() == 22);
  const auto again = NopayStartMemory::startOf(parseJsonBounded(record.dump()), 41);
  FUZZ_CHECK(again && again->singles.size() == start->singles.size());
  return 0;
}

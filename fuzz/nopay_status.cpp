// The trial's status as the backend reports it: any JSON reads into a record without failing,
// and a carry-over writes back what it read.
#include <string>

#include "features/nopay/models/trial_status.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  const TrialStatus status = TrialStatus::fromJson(value);
  if (status.carryover) {
    const std::string once = status.carryover->toJson().dump();
    const Carryover again = Carryover::fromJson(nlohmann::json::parse(once));
    FUZZ_CHECK(again.toJson().dump() == once);
  }
  if (status.entry) (void)status.entry->toJson().dump();
  (void)NopayRoute::fromJson(value.is_object() ? std::optional(value) : std::nullopt);
  try {
    const NopayDeadlineResult r = NopayDeadlineResult::fromJson(value);
    FUZZ_CHECK(!r.warnAtS.empty());
  } catch (const NopayFormatException&) {
  }
  return 0;
}

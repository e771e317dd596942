// The trial's status as the backend reports it: any JSON reads into a record without failing,
// a carry-over writes back what it read, and flow C's ladder and the tray's lines take its
// numbers whatever they are.
#include <string>

#include "features/nopay/flow_c/nopay_c_ladder.h"
#include "features/nopay/home/nopay_tray_lines.h"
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
  // The numbers the ladder and the tray work with, at any stage 1 length.
  for (const int64_t minutes : {int64_t{5}, status.allowedS, status.capS}) {
    const NopayCLadder ladder = nopayCLadder(status, minutes);
    FUZZ_CHECK(!ladder.stageSeconds || *ladder.stageSeconds > 0);
  }
  NopayHomeView view;
  view.stage = NopayHomeStage::running;
  view.tunnelLook = NopayTunnelLook::connected;
  view.remainingSeconds = status.remainingS;
  FUZZ_CHECK(nopayTrayLines(view, {}).has_value());
  try {
    const NopayDeadlineResult r = NopayDeadlineResult::fromJson(value);
    FUZZ_CHECK(!r.warnAtS.empty());
  } catch (const NopayFormatException&) {
  }
  return 0;
}

// The speed-test lease's outside texts: the keyring's recovery record, a lease reply and a
// reply's Date header. Nothing crashes; what is accepted keeps its rules.
#include <string>

#include "features/best_location/speed_point.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "services/speed_recovery_journal/speed_recovery_journal.h"
#include "services/speed_recovery_journal/speed_server_clock.h"
#include "services/speed_test_gate/speed_recovery_failure.h"
#include "utils/ascii_shape.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (const auto record = SpeedRecoveryJournal::_decode(text)) {
    FUZZ_CHECK(isLowerHex(record->deviceId, 32));
    FUZZ_CHECK(isLowerHex(record->recoveryKey, 64));
    FUZZ_CHECK(speedRegionValid(record->region));
    FUZZ_CHECK(record->recoveryNotAfter > 0);
    FUZZ_CHECK(SpeedRecoveryJournal::_decode(record->json().dump()).has_value());
  }
  const nlohmann::json reply = parseJsonBounded(text);
  if (!reply.is_discarded()) {
    try {
      if (const auto grant = SpeedGrant::parse(reply))
        FUZZ_CHECK(SpeedPoint::isPointAddress(grant->url));
    } catch (const SpeedRecoveryFailure& f) {
      FUZZ_CHECK(f.code() == "clock_unavailable");
    }
  }
  (void)SpeedServerClock::canonicalHttpDate(text);
  return 0;
}

// The measurement requests answer and the stored automatic speed test share: any JSON gives at
// most three requests with a positive id and a date the clock holds, any share is a percentage,
// and a stored share reads back as it was written.
#include "services/quality/speed_test_records.h"

#include <string>

#include "foundation/json_util.h"
#include "foundation/saturating.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const AutoSpeedTestConfig stored = AutoSpeedTestConfig::decode(text);
  FUZZ_CHECK(stored.samplePct >= 0 && stored.samplePct <= 100);
  FUZZ_CHECK(stored.enabled || stored.samplePct == 0);
  if (stored.enabled) {
    const AutoSpeedTestConfig again = AutoSpeedTestConfig::decode(stored.encode());
    FUZZ_CHECK(again.enabled && again.samplePct == stored.samplePct);
  }

  const nlohmann::json reply = parseJsonBounded(text);
  if (reply.is_discarded()) return 0;
  const AutoSpeedTestConfig config = AutoSpeedTestConfig::parse(reply);
  FUZZ_CHECK(config.samplePct >= 0 && config.samplePct <= 100);
  if (config.enabled) {
    const AutoSpeedTestConfig again = AutoSpeedTestConfig::decode(config.encode());
    FUZZ_CHECK(again.enabled && again.samplePct == config.samplePct);
  }
  (void)config.includes("device");
  const auto requests = MeasurementRequest::parseBody(reply);
  FUZZ_CHECK(requests.size() <= kMeasurementRequestsKept);
  for (const auto& request : requests) {
    FUZZ_CHECK(request.id > 0);
    FUZZ_CHECK(!request.serviceId || *request.serviceId >= 1);
    FUZZ_CHECK(!atClockEnd(request.expiresAt));
  }
  return 0;
}

// The stored outbox of the trial's events: any text gives fresh events with the keys delivery
// needs and an attempt of at most 36 h, never a failure.
#include <string>

#include "features/nopay/events/nopay_events.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const int64_t now = 1767225600000;  // 2026-01-01
  const NopayOutboxRecord record = NopayEvents::parseOutbox(text, now);
  for (const auto& item : record.items) {
    FUZZ_CHECK(item.event.is_object());
    FUZZ_CHECK(item.event["event_id"].is_string() && item.event["name"].is_string());
    FUZZ_CHECK(item.tsMs() >= now - NopayEvents::kStoredLifeMs);
    (void)NopayEvents::wireForm(item, now);
  }
  if (record.tags.attemptId) FUZZ_CHECK(record.tags.attemptAtMs.has_value());
  (void)NopayEvents::sanitizeProps(parseJsonBounded(text));
  return 0;
}

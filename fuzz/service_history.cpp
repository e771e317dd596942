// The service history's records and the past-due sheet's stored dismissals: readers of outside
// text answer a record (or nothing) and never throw.
#include "models/service_history.h"

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "services/past_due/past_due_dismissals.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  (void)PastDueDismissals::_parseStored(input);
  const nlohmann::json value = fuzz::parse(input);
  if (!value.is_object()) return 0;
  const ServiceHistoryItem item = ServiceHistoryItem::fromJson(value);
  (void)item.payable();
  (void)item.isForever();
  FUZZ_CHECK(item.tier == "shared" || item.tier == "free" || item.tier == "personal");
  for (size_t i = 1; i < item.events.size(); ++i)
    FUZZ_CHECK(!(item.events[i].at < item.events[i - 1].at));
  (void)ServiceHistoryEvent::fromJson(value);
  return 0;
}

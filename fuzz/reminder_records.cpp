// The reminder scheduler's stored records: the checkout breadcrumb document, the suspended
// notice's dismissals and the billing-issue entries. Any text gives a record (or none) without
// failing, and a breadcrumb read back from its own JSON is the same breadcrumb.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "services/notifications/checkout_breadcrumb.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/suspended_notice_dismissals.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (auto crumb = checkoutBreadcrumbFromStored(text, "acc-1")) {
    const auto back = CheckoutBreadcrumb::fromJson(nlohmann::json::parse(crumb->toJson().dump()));
    FUZZ_CHECK(back.has_value() && back->kind == crumb->kind &&
               back->serviceId == crumb->serviceId && back->price == crumb->price);
  }
  (void)suspendedDismissalsFromStored(text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (const auto& [id, at] : reminderBillingEntries(lines))
    FUZZ_CHECK(id.find('|') == std::string::npos);
  return 0;
}

/*
 * Completes an order's facts with its outcome and hands them to telemetry, adding the error key
 * only when the order failed.
 */
#include "pages/service_renewal_page/renewal_submitted_event.h"

#include <utility>

#include "services/telemetry/app_action_events.h"

namespace quelvo {

void sendRenewalSubmitted(const char* event, nlohmann::ordered_json facts, bool ok,
                          const std::optional<std::string>& code) {
  facts["ok"] = ok;
  if (!ok) facts["error"] = code.value_or("status");
  AppActionEvents::send(event, std::move(facts));
}

}  // namespace quelvo

/*
 * Connects telemetry to the API layer by installing the client diagnostics and then filling the
 * hooks through which the session and the services call record events, hand over before an account
 * change, and ask for the telemetry owner and the device id.
 */
#include "services/telemetry/telemetry_install.h"

#include <nlohmann/json.hpp>

#include "services/my_api/active_services_api.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

void installTelemetry() {
  ClientDiagnostics::install();
  auto& seams = MyAPI::sessionSeams();
  seams.recordDiagnostic = [](const std::string& name, const nlohmann::json& props) {
    ClientDiagnostics::record(name, nlohmann::ordered_json(props));
  };
  seams.handOverBeforeAccountChange = [](Duration limit) {
    return ClientDiagnostics::handOverBeforeAccountChange(limit);
  };
  seams.trialAnalyticsOwner = [] { return trialAnalyticsOwner(); };
  ActiveServicesApi::servicesHooks().deviceId = [] { return TrialOfferAnalytics::deviceId(); };
}

}  // namespace quelvo

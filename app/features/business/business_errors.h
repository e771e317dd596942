#pragma once
// The failure vocabulary of every company screen: a failure becomes a reason code, a telemetry
// event ("business_error_shown") and a translated text.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "services/my_api/business_api.h"

namespace quelvo {

class BusinessErrors {
 public:
  // A 404 of the HTTP client, or the format failure "Business API unavailable".
  static bool isUnsupported(const BusinessFailure& failure);
  // "unsupported", "timeout", "vpn_stop", "network", "http_<status|unknown>", "account_changed",
  // "sign_in", "unavailable", "rejected" or "unexpected" (the last ones show the generic text).
  static std::string reason(const BusinessFailure& failure);
  static std::string textFor(const std::string& reason);
  // Records the event with section, action, reason and detail; gives the reason's text.
  static std::string report(const BusinessFailure& failure, const std::string& action,
                            const std::string& section);

  // Where the company events go (the telemetry facade unless replaced).
  using Recorder = std::function<void(const std::string& name, const nlohmann::ordered_json&)>;
  static void setRecorder(Recorder recorder);
  static void record(const std::string& name, const nlohmann::ordered_json& props);
};

}  // namespace quelvo

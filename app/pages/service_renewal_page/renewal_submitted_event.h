#pragma once
// The event that reports an order the renewal page sent (a one-time renewal, an automatic
// renewal by the gateway or by the store).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quelvo {

// Sends `event` with the order's facts, then "ok" and, when the order failed, its error code
// ("status" without one).
void sendRenewalSubmitted(const char* event, nlohmann::ordered_json facts, bool ok,
                          const std::optional<std::string>& code);

}  // namespace quelvo

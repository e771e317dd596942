// The service history of the simulator's accounts: a row per service an account ever held, with
// its events. Payments, renewals, restores, new IPs and deleted orders change it (SimWorld).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quelvo::sim {

// The demo account's history: a service of every status with its events, and a row for each of
// its active services.
nlohmann::json seedDemoHistory(const nlohmann::json& services);
// A history row made from a service of "/services/active" (no events).
nlohmann::json historyRowOf(const nlohmann::json& service, const std::string& status);

}  // namespace quelvo::sim

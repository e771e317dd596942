// The service history of the simulator's accounts: the demo account holds a service of every
// status with its events; restoring a deleted service and deleting the unpaid order change it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quelvo::sim {

// The "data" of "/services/history" for that account (empty for all but the demo account).
nlohmann::json serviceHistoryOf(const std::string& email);
// The unpaid order of that id leaves the history; false when the account has no such order.
bool deletePendingHistoryItem(const std::string& email, const std::string& id);
// A restorable deleted service becomes active again; false when there is none by that id.
bool restoreHistoryItem(const std::string& email, const std::string& id);

}  // namespace quelvo::sim

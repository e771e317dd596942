#pragma once
// Service records of a busy service at a fake moment: the wall clock starts at kOperationNow and
// each record names its operation's start relative to it.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fakes/iso_time.h"
#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "models/record_json.h"

namespace quelvo::testing {

// 2026-01-01T12:00:00Z.
inline const WallTime kOperationNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(1767268800));

inline std::string operationIso(WallTime at) { return fakes::isoTimeMs(at); }

// A manageable personal service with a configured WireGuard protocol.
inline nlohmann::json busyServiceJson(const std::string& id,
                                      const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json j = {{"id", id},
                      {"service_tier", "personal"},
                      {"vpn_tier", "personal"},
                      {"location", "de-fra"},
                      {"location_name", "Frankfurt, Germany"},
                      {"ipv4", "203.0.113.7"},
                      {"configuration_version", "v1"},
                      {"protocols",
                       {{{"id", "wireguard"},
                         {"name", "WireGuard"},
                         {"artefacts", {{"peer1_conf", "W0ludGVyZmFjZV0="}}}}}}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

inline nlohmann::json operationJson(const char* kind, std::optional<std::chrono::milliseconds> ago,
                                    const char* phase = "") {
  nlohmann::json op = {{"kind", kind}};
  if (ago) op["since"] = operationIso(kOperationNow - *ago);
  if (*phase) op["phase"] = phase;
  return op;
}

// No protocol yet, set up since `ago` with the given estimate.
inline nlohmann::json provisioningJson(const std::string& id, std::chrono::seconds ago,
                                       bool siblingReady = false,
                                       const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json p = {{"started_at", operationIso(kOperationNow - ago)},
                      {"received_at", operationIso(kOperationNow)},
                      {"eta_seconds", 900},
                      {"overdue_after_seconds", 1800}};
  if (siblingReady) p["sibling_ready_available"] = true;
  nlohmann::json j = busyServiceJson(id, extra);
  j["protocols"] = nlohmann::json::array();
  j["provisioning"] = p;
  return j;
}

inline ActiveServicePtr busyService(const nlohmann::json& j) {
  return std::make_shared<const ActiveService>(
      ActiveService::fromJson(RecordJson::parse(j.dump())));
}

}  // namespace quelvo::testing

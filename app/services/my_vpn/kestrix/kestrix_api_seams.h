#pragma once
// The backend client's premium calls that the engine start options use. The API's module installs
// them; an empty one does nothing (no grant, no port plan, no carrier ports).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

struct KestrixApiSeams {
  // MyAPI::kestrixFeatures: the features grant of a service and device as JSON text, or none;
  // never fails.
  std::function<Task<std::optional<std::string>>(std::string serviceId, std::string deviceId)>
      kestrixFeatures;
  // MyAPI::loadKestrixPortDistribution: reads the service's port plan into memory; never fails.
  std::function<Task<void>(std::string serviceId)> loadKestrixPortDistribution;
  // MyAPI::getKestrixCustomCarrierPortsForEngine: the carrier ports as decimal texts, or none.
  std::function<std::optional<std::vector<std::string>>(const std::string& serviceId)>
      getKestrixCustomCarrierPortsForEngine;
};

KestrixApiSeams& kestrixApiSeams();

}  // namespace quelvo

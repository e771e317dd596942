#pragma once
// SiteEndpoint's process-wide state, shared by its two source files.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint.h"

namespace quelvo {

struct SiteEndpoint::State {
  std::string current = withoutTrailingSlashes(EndpointConfig::current().site.main);
  std::optional<std::string> serverChoice;
  std::optional<MonoTime> lastSelection;
  std::optional<Task<std::string>> inFlight;
  uint64_t inFlightId = 0;
  uint64_t nextSelectionId = 0;
  std::optional<Task<void>> restoring;
  int64_t generation = 0;
  ServerBaseSource serverBaseSource;
  std::optional<MonoTime> lastFetch;
  bool accountChanged = false;
  // Replaces the manifest probe (tests of what a selection does with its answers).
  std::function<Task<bool>(std::string)> probe;
};

}  // namespace quelvo

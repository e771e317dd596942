#pragma once
// The state ApiEndpoint's files share; nothing outside them includes it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo {

struct ApiEndpoint::State {
  std::string current = withoutTrailingSlashes(EndpointConfig::current().api.primary);
  int64_t generation = 0;
  std::map<std::string, MonoTime> failedUntil;
  std::map<std::string, Task<std::optional<std::string>>> switching;
  std::map<std::string, Task<bool>> selectionProbes;
  std::optional<Task<void>> restoring;
  std::optional<Task<std::string>> selecting;
  std::optional<Task<void>> persisting;
  bool selected = false;
  std::optional<std::string> restoredBase;
  Probe probe;
  DoorProvider regularDoors;
  DoorProvider allDoors;
  DoorProvider fallbackDoors;

  bool allowed(const std::string& base) const {
    auto it = failedUntil.find(base);
    return it == failedUntil.end() || it->second <= scheduler().now();
  }
};

namespace endpoint_detail {

inline constexpr Logger kApiEndpointLog("ApiEndpoint");

using State = ApiEndpoint::State;
using StatePtr = std::shared_ptr<State>;

// Replaced whole by resetForTest; work still running holds the one it started with.
StatePtr& current();

struct ParsedUrl {
  std::string scheme;
  std::string userinfo;
  std::string host;
  int port = -1;  // the scheme's default when absent
  std::string path;
  std::string query;
  std::string fragment;
  bool hasQuery = false;
  bool hasFragment = false;
};

std::optional<ParsedUrl> parseUrl(const std::string& url);
std::string hostOf(const std::string& base);
// Insertion-ordered, without repeats, without empty values.
void addUnique(std::vector<std::string>& list, const std::string& value);
bool contains(const std::vector<std::string>& list, const std::string& value);
std::vector<std::string> withoutAny(const std::vector<std::string>& list,
                                    const std::vector<std::string>& excluded);

// ---- probes (api_endpoint_probes.cpp) ----
bool answerOf(const Task<bool>& probe);
Task<bool> healthProbe(std::string base);
Task<bool> probeOn(const StatePtr& s, const std::string& base);
// One probe per base for the whole of a selection.
Task<bool> selectionProbeOn(const StatePtr& s, const std::string& base);
std::vector<Task<bool>> freshProbes(const StatePtr& s, const std::vector<std::string>& bases);
std::function<bool(size_t)> allowedIn(StatePtr s, std::vector<std::string> bases);
Task<std::optional<std::string>> reachableOn(StatePtr s);

}  // namespace endpoint_detail
}  // namespace quelvo

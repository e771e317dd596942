// The lists of bases (recomputed at every use), the one state, and MyAPI's endpoint seams.
#include "services/my_api/api_endpoint.h"

#include <algorithm>

#include "services/my_api/api_endpoint_state.h"
#include "services/my_api/my_api.h"

namespace quelvo {

using namespace endpoint_detail;

namespace {

void addDoors(std::vector<std::string>& list, const ApiEndpoint::DoorProvider& provider) {
  if (!provider) return;
  try {
    if (auto doors = provider()) {
      for (const auto& d : *doors) addUnique(list, d);
    }
  } catch (const std::exception& e) {
    kApiEndpointLog.debug("door bases unavailable: {}", e.what());
  }
}

}  // namespace

namespace endpoint_detail {

StatePtr& current() {
  static StatePtr state;
  if (!state) state = std::make_shared<State>();
  return state;
}

// Insertion-ordered, without repeats, without empty values.
void addUnique(std::vector<std::string>& list, const std::string& value) {
  if (value.empty()) return;
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<std::string> withoutAny(const std::vector<std::string>& list,
                                    const std::vector<std::string>& excluded) {
  std::vector<std::string> out;
  for (const auto& v : list) {
    if (!contains(excluded, v)) out.push_back(v);
  }
  return out;
}

}  // namespace endpoint_detail

// ---- lists ----

std::string ApiEndpoint::primaryBase() {
  return withoutTrailingSlashes(EndpointConfig::current().api.primary);
}

std::vector<std::string> ApiEndpoint::candidates() {
  const auto& api = EndpointConfig::current().api;
  std::vector<std::string> list;
  addUnique(list, withoutTrailingSlashes(api.primary));
  addUnique(list, withoutTrailingSlashes(api.fallback));
  addUnique(list, withoutTrailingSlashes(api.mirror));
  for (const auto& r : api.regional) addUnique(list, withoutTrailingSlashes(r));
  addDoors(list, current()->regularDoors);
  return list;
}

std::vector<std::string> ApiEndpoint::_emergencyDoors() {
  const auto& s = *current();
  std::vector<std::string> list;
  addDoors(list, s.regularDoors);
  addDoors(list, s.allDoors);
  addDoors(list, s.fallbackDoors);
  return list;
}

std::vector<std::string> ApiEndpoint::_allKnownBases() {
  auto list = candidates();
  for (const auto& d : _emergencyDoors()) addUnique(list, d);
  return list;
}

ApiEndpoint::DoorProvider& ApiEndpoint::regularDoorBases() { return current()->regularDoors; }
ApiEndpoint::DoorProvider& ApiEndpoint::allDoorBases() { return current()->allDoors; }
ApiEndpoint::DoorProvider& ApiEndpoint::fallbackDoorBases() { return current()->fallbackDoors; }

// ---- state ----

const std::string& ApiEndpoint::_current() { return current()->current; }
int64_t ApiEndpoint::_generation() { return current()->generation; }
bool ApiEndpoint::_selected() { return current()->selected; }
const std::optional<std::string>& ApiEndpoint::_restoredBase() { return current()->restoredBase; }

void ApiEndpoint::installHooks() {
  auto& e = MyAPI::hooks().endpoint;
  e.matchingBase = [](const std::string& url) { return matchingBase(url); };
  e.ready = [] { return ready(); };
  e.replaceBase = [](const std::string& url, const std::string& from, const std::string& to) {
    return replaceBase(url, from, to);
  };
  e.switchAfterFailure = [](const std::string& failed) { return switchAfterFailure(failed); };
  e.originClass = [](const std::string& url) { return originClass(url); };
  e.currentBase = [] { return _current(); };
  e.configureClient = [](HttpClient& client) { configureMirrorHttpClient(client); };
}

void ApiEndpoint::resetForTest() { current() = std::make_shared<State>(); }

void ApiEndpoint::setProbeForTest(Probe probe) { current()->probe = std::move(probe); }

}  // namespace quelvo

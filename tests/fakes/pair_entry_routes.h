// The domestic entry's routes of the backend: GET "/services/{id}/entry-options" answers the
// options held for that exit (404 for another), POST ".../entry-free" switches the free entry on
// once and refuses with 409 "kind_unavailable"/"free_quota_exhausted" after that, and POST
// ".../entry-switch/confirm" marks the held switch done.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fakes/http_exchange.h"

namespace quelvo::fakes {

class FakeBackend;

struct PairEntryFakeState {
  std::mutex mu;
  std::map<std::string, nlohmann::json> options;  // by exit id: the "data" of entry-options
  int freeOrders = 0;                             // granted so far
};

// Entry options of an exit whose personal entry runs a trial until `trialUntil` (ISO 8601),
// offering personal with a region, shared with a promotion and free.
nlohmann::json pairEntrySampleOptions(int64_t exitId, const std::string& trialUntil);

// Answers a request itself (a refusal) or lets it through with none.
using PairEntryGate = std::function<std::optional<FakeResponse>(const FakeRequest&)>;

void installPairEntryRoutes(FakeBackend& backend, std::shared_ptr<PairEntryFakeState> state,
                            PairEntryGate gate = {});

}  // namespace quelvo::fakes

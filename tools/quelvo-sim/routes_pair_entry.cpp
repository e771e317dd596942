// The paired account ("paired@quelvovpn.test", demo password): the exit 1486 (Frankfurt) with an
// automatic domestic entry 1485 in Moscow in front of it. The exit's entry runs a trial that ends
// in two days; the free entry can be switched on once (then "kind_unavailable"), and a switch of
// entry is confirmed by the entry's connect.
#include <chrono>
#include <ctime>
#include <memory>

#include "fakes/pair_entry_routes.h"
#include "seed.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr const char* kPairedEmail = "paired@quelvovpn.test";
constexpr int64_t kPairedExit = 1486;

std::string simPairedTrialEnd() {
  const std::time_t end = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                               std::chrono::hours(48));
  std::tm utc{};
  gmtime_r(&end, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void seedPairedAccount(quelvo::sim::SimWorld& world) {
  const auto demo = world.account(quelvo::sim::kDemoEmail);
  if (!demo || !demo->services.is_array() || demo->services.size() < 2) return;
  json entry = demo->services[0];
  json exit = demo->services[1];
  entry["location"] = "Moscow, Russia";
  entry["is_ru_auto_pair_entry"] = true;
  entry["paired_exit_service_id"] = kPairedExit;
  entry["entry_kind"] = "personal";
  json info = demo->info;
  if (info.is_object()) {
    info["email"] = kPairedEmail;
    info["client_id"] = "7101";
    info["services_count"] = 2;
  }
  world.addAccount({.email = kPairedEmail,
                    .password = quelvo::sim::kDemoPassword,
                    .clientId = "7101",
                    .info = info,
                    .services = json::array({exit, entry})});
}

}  // namespace

QUELVO_SIM_ROUTES(pair_entry) {
  seedPairedAccount(sim.world);
  auto state = std::make_shared<quelvo::fakes::PairEntryFakeState>();
  json options = quelvo::fakes::pairEntrySampleOptions(kPairedExit, simPairedTrialEnd());
  // The shared entry's promotion is a code the simulator's quotes accept.
  options["options"][1]["promo"]["code"] = "DEMO10";
  state->options[std::to_string(kPairedExit)] = std::move(options);
  // Only the paired account's own session reaches its exit's entry.
  const auto owner = sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
    return a.email == kPairedEmail ? FakeResponse::json(200, json::object())
                                   : FakeResponse::refusal(404, "Service not found", "not_found");
  });
  quelvo::fakes::installPairEntryRoutes(
      sim.backend, state, [owner](const FakeRequest& r) -> std::optional<FakeResponse> {
        FakeResponse answer = owner(r);
        if (answer.status != 200) return answer;
        return std::nullopt;
      });
}

// The fixer's attempts: a start opens one per service (a second start names it with a 409), three
// polls run its checks, the fourth is ready with a change of IP and two split solutions; applying
// asks for a reconnect; feedback is taken. "/generate_204" answers as a public probe does.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

struct SimAutofixAttempts {
  std::mutex mu;
  std::map<std::string, int> polls;          // fix id -> polls so far
  std::map<std::string, std::string> byKey;  // e-mail + "/" + service id -> fix id
  int next = 1;
};

nlohmann::json simAutofixPlace(const std::string& region, const std::string& city,
                               const std::string& country, int rtt) {
  return {{"region", region}, {"city", city}, {"country", country}, {"rtt_ms", rtt}};
}

nlohmann::json simAutofixState(const std::string& fixId, const std::string& serviceId, int poll) {
  nlohmann::json steps = nlohmann::json::array();
  const char* keys[] = {"node", "russia", "internet", "solution"};
  for (int i = 0; i < 4; ++i) {
    const bool done = i < poll;
    steps.push_back(
        {{"key", keys[i]}, {"state", done ? "ok" : (i == poll ? "running" : "pending")}});
  }
  nlohmann::json state = {{"fix_id", fixId}, {"service_id", serviceId}, {"steps", steps}};
  if (poll < 3) {
    state["status"] = "running";
    return state;
  }
  state["status"] = "ready";
  state["solution"] = {{"kind", "change_ip"}, {"reason", "address_blocked"}, {"disruptive", true}};
  state["alternatives"] = {
      {{"kind", "split_existing"},
       {"reason", "foreign_throttled"},
       {"entry", simAutofixPlace("ru-msk", "Moscow", "ru", 18)},
       {"exit", {{"region", "de"}, {"city", "Frankfurt"}, {"service_id", serviceId}}}},
      {{"kind", "split_buy"},
       {"reason", "foreign_throttled"},
       {"entry", simAutofixPlace("ru-spb", "Saint Petersburg", "ru", 24)},
       {"purchase",
        {{"package_id", "RU"}, {"price", "2.99"}, {"currency", "usd"}, {"period", "month"}}}},
  };
  return state;
}

}  // namespace

QUELVO_SIM_ROUTES(autofix) {
  auto attempts = std::make_shared<SimAutofixAttempts>();
  sim.backend.on(
      "POST", "/services/{id}/autofix",
      sim.signedIn([attempts](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string key = a.email + "/" + r.pathParam("id").value_or("");
        std::lock_guard lock(attempts->mu);
        if (const auto it = attempts->byKey.find(key); it != attempts->byKey.end()) {
          return FakeResponse::json(409,
                                    {{"status", "error"},
                                     {"code", "autofix_running"},
                                     {"data", {{"fix_id", it->second}, {"status", "running"}}}});
        }
        const std::string fixId = "sim-fix-" + std::to_string(attempts->next++);
        attempts->byKey[key] = fixId;
        attempts->polls[fixId] = 0;
        return FakeResponse::success({{"fix_id", fixId}, {"status", "running"}});
      }));
  sim.backend.on(
      "GET", "/services/{id}/autofix/{fix}",
      sim.signedIn([attempts](const FakeRequest& r, const SimSession&, const SimAccount&) {
        const std::string fixId = r.pathParam("fix").value_or("");
        std::lock_guard lock(attempts->mu);
        const auto it = attempts->polls.find(fixId);
        if (it == attempts->polls.end())
          return FakeResponse::refusal(404, "No such fix", "autofix_not_found");
        const int poll = it->second < 3 ? it->second++ : 3;
        return FakeResponse::success(simAutofixState(fixId, r.pathParam("id").value_or(""), poll));
      }));
  sim.backend.on(
      "POST", "/services/{id}/autofix/{fix}/apply",
      sim.signedIn([attempts](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(attempts->mu);
        attempts->byKey.erase(a.email + "/" + r.pathParam("id").value_or(""));
        return FakeResponse::success(
            {{"status", "applied"}, {"kind", "change_ip"}, {"next", "reconnect"}});
      }));
  sim.backend.on("POST", "/services/{id}/autofix/{fix}/feedback",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success({{"received", true}});
                 }));
  sim.backend.onSite("GET", "/generate_204", FakeResponse::text(204, ""));
}

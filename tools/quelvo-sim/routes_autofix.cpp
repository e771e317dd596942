// The fixer's attempts: a start opens one per service (a second start names it with a 409), the
// polls run its checks, then it is ready with a change of IP first (and two split solutions from
// a network in Russia, a reinstall elsewhere); applying changes the IP and asks for a reconnect;
// feedback is taken. "/generate_204" answers as a public probe does.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "seed.h"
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

// The service's own city and country, as the fixer names its exit.
nlohmann::json simAutofixExit(const SimAccount& account, const std::string& serviceId) {
  if (account.services.is_array()) {
    for (const auto& s : account.services) {
      if (!s.is_object() || s.value("id", "") != serviceId) continue;
      const std::string location = s.value("location", "");
      const auto comma = location.find(", ");
      return {{"region", s.value("flag", "")},
              {"city", comma == std::string::npos ? location : location.substr(0, comma)},
              {"service_id", serviceId}};
    }
  }
  return nullptr;
}

// The server's own fix leads: a new IP for the address that is blocked. From a network in Russia
// the foreign traffic is throttled too, so a split through a Russian entry follows; anywhere else
// a fresh install of the server is the second choice.
nlohmann::json simAutofixState(const std::string& fixId, const SimAccount& account,
                               const std::string& serviceId, int poll) {
  const bool fromRussia = account.info.value("network_country", "") == "RU";
  nlohmann::json steps = nlohmann::json::array();
  std::vector<const char*> keys = {"node", "internet", "solution"};
  if (fromRussia) keys.insert(keys.begin() + 1, "russia");
  const int count = static_cast<int>(keys.size());
  const int last = count - 1;
  for (int i = 0; i < count; ++i) {
    const bool done = i < poll;
    steps.push_back(
        {{"key", keys[i]}, {"state", done ? "ok" : (i == poll ? "running" : "pending")}});
  }
  nlohmann::json state = {{"fix_id", fixId}, {"service_id", serviceId}, {"steps", steps}};
  if (poll < last) {
    state["status"] = "running";
    return state;
  }
  state["status"] = "ready";
  state["solution"] = {{"kind", "change_ip"}, {"reason", "address_blocked"}, {"disruptive", true}};
  if (!fromRussia) {
    state["alternatives"] = {
        {{"kind", "redeploy"}, {"reason", "node_broken"}, {"disruptive", true}}};
    return state;
  }
  state["alternatives"] = {
      {{"kind", "split_existing"},
       {"reason", "foreign_throttled"},
       {"entry", simAutofixPlace("ru-msk", "Moscow", "ru", 18)},
       {"exit", simAutofixExit(account, serviceId)}},
      {{"kind", "split_buy"},
       {"reason", "foreign_throttled"},
       {"entry", simAutofixPlace("ru-spb", "Saint Petersburg", "ru", 24)},
       {"purchase",
        {{"package_id", "RU"}, {"price", "1.99"}, {"currency", "usd"}, {"period", "month"}}}},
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
      sim.signedIn([attempts](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string fixId = r.pathParam("fix").value_or("");
        std::lock_guard lock(attempts->mu);
        const auto it = attempts->polls.find(fixId);
        if (it == attempts->polls.end())
          return FakeResponse::refusal(404, "No such fix", "autofix_not_found");
        const int poll = it->second < 3 ? it->second++ : 3;
        return FakeResponse::success(
            simAutofixState(fixId, a, r.pathParam("id").value_or(""), poll));
      }));
  sim.backend.on("POST", "/services/{id}/autofix/{fix}/apply",
                 sim.signedIn([attempts, world = &sim.world](
                                  const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const std::string id = r.pathParam("id").value_or("");
                   const auto body = r.json();
                   const int64_t choice = body.is_object() ? body.value("choice", int64_t{0}) : 0;
                   const bool fromRussia = a.info.value("network_country", "") == "RU";
                   std::string kind = "change_ip";
                   if (choice >= 1)
                     kind = !fromRussia ? "redeploy" : choice == 1 ? "split_existing" : "split_buy";
                   // The server's own fixes run on it: a new address, or a fresh install.
                   const nlohmann::json* service = nullptr;
                   for (const auto& s : a.services)
                     if (s.is_object() && s.value("id", "") == id) service = &s;
                   if (kind == "change_ip" && service != nullptr) {
                     world->startOperation(
                         a.email, id,
                         {.kind = "change_ip",
                          .runFor = quelvo::sim::simOperationTime(std::chrono::seconds(20)),
                          .result = quelvo::sim::seedMovedTo(*service, world->newServerAddress()),
                          .historyEvent = "ip_changed"});
                   } else if (kind == "redeploy") {
                     world->startOperation(
                         a.email, id,
                         {.kind = "redeploy",
                          .runFor = quelvo::sim::simOperationTime(std::chrono::seconds(60))});
                   }
                   std::lock_guard lock(attempts->mu);
                   attempts->byKey.erase(a.email + "/" + id);
                   return FakeResponse::success(
                       {{"status", "applied"}, {"kind", kind}, {"next", "reconnect"}});
                 }));
  sim.backend.on("POST", "/services/{id}/autofix/{fix}/feedback",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success({{"received", true}});
                 }));
  sim.backend.onSite("GET", "/generate_204", FakeResponse::text(204, ""));
}

// Split routing, which both clients use: the account's location split configuration (the
// desktop's per-application groups travel in it and the command line keeps them), the country
// preset catalogue, and the rules of a service's relay add-on with ids the server makes.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "seed.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// The names in braces are the ones the handlers pass to pathParam, so the two must change
// together.
constexpr const char* kRulesPath = "/services/{id}/relay-addon/routing-rules";
constexpr const char* kRulePath = "/services/{id}/relay-addon/routing-rules/{rule}";

// State shared by the configuration and rule handlers. An account's entry is seeded by the first
// handler that needs it, and the lock is held from that lookup until the reply is built. The rule
// counter serves all accounts, so a new id is not repeated between them, and starting at 100 keeps
// it clear of the seeded "rr_1" and "rr_2".
struct SplitState {
  std::mutex mu;
  std::map<std::string, json> config;              // by e-mail
  std::map<std::string, std::vector<json>> rules;  // by e-mail
  int nextRule = 100;
};

// The configuration as the desktop writes it: one program group leaves through 1486, which the
// entry 1485 does not carry, so 1486 is its one app destination.
json seedConfig() {
  // The same text is both a package of the group and the key of its label, so the two have to stay
  // equal for the label to be found.
  const std::string steam = "flatpak:com.valvesoftware.Steam";
  return {
      {"revision", 3},
      {"entry_service_id", "1485"},
      {"others", "direct"},
      {"presets",
       {{{"id", "country:RU"},
         {"name", "Russia"},
         {"networks", json::array()},
         {"domains", json::array()}},
        {{"id", "custom:streaming"},
         {"name", "Streaming"},
         {"networks", json::array()},
         {"domains", {"netflix.com", "youtube.com"}}}}},
      {"rules",
       {{{"preset_id", "country:RU"}, {"destination", "direct"}},
        {{"preset_id", "custom:streaming"}, {"destination", "1486"}}}},
      {"app_destinations", {"1486"}},
      {"app_presets",
       {{{"id", "app:1734567890123456"},
         {"name", "Games"},
         {"packages", {steam}},
         {"destination", "1486"},
         {"labels", {{steam, "Steam"}}}}}},
  };
}

// The ids have the "country:" form that the configuration's presets use. Belarus is listed with a
// count of 0, so clients also meet a preset without networks.
json presetCatalogue() {
  const auto country = [](const char* code, const char* en, const char* ru, int count) {
    return json{{"id", std::string("country:") + code},
                {"name", en},
                {"names", {{"en", en}, {"ru", ru}}},
                {"network_count", count}};
  };
  return json::array({country("RU", "Russia", "Россия", 9120), country("IR", "Iran", "Иран", 2410),
                      country("CN", "China", "Китай", 8650),
                      country("BY", "Belarus", "Беларусь", 0)});
}

// Both rules belong to service 1485, so they can be changed or deleted only through that service's
// path. The second one shows the form with a destination service.
std::vector<json> seedRules() {
  return {
      {{"id", "rr_1"},
       {"service_id", "1485"},
       {"target", "example.org"},
       {"target_type", "domain"},
       {"action", "direct"},
       {"destination_type", "direct"}},
      {{"id", "rr_2"},
       {"service_id", "1485"},
       {"target", "203.0.113.0/24"},
       {"target_type", "ip"},
       {"action", "relay"},
       {"destination_type", "service"},
       {"destination_service_id", "1486"}},
  };
}

json seedConfigFor(const std::string& email) {
  return email == quelvo::sim::kSplitEmail ? quelvo::sim::seedSplitConfig() : seedConfig();
}

// Ids are compared as text: an entry whose id is missing or is a number is passed over, and
// services that are no list count as none.
bool routesSplitOwnsService(const SimAccount& a, const std::string& id) {
  if (!a.services.is_array()) return false;
  for (const auto& s : a.services) {
    if (s.is_object() && s.value("id", json()).is_string() && s["id"].get<std::string>() == id)
      return true;
  }
  return false;
}

// Lets the checks below read what a client sent without throwing on a wrong type; a missing field
// and an empty one look the same to them.
std::string textOf(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                : std::string();
}

bool oneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed) {
    if (value == a) return true;
  }
  return false;
}

// The rule a body describes for a service, or a refusal text.
std::string ruleFrom(const json& body, const SimAccount& a, const std::string& serviceId,
                     json& rule) {
  // An empty return means the rule was accepted. The caller must look at the rule only then,
  // because a refused destination service leaves it partly filled.
  if (!body.is_object()) return "A rule object is required";
  const std::string target = textOf(body, "target");
  const std::string targetType = textOf(body, "target_type");
  const std::string action = textOf(body, "action");
  if (target.empty()) return "A target is required";
  if (!oneOf(targetType, {"domain", "ip", "app"})) return "Unknown target type";
  if (!oneOf(action, {"relay", "direct"})) return "Unknown action";
  std::string destination = textOf(body, "destination_type");
  // The destination type may be left out and then follows the action: "direct" gives "direct" and
  // "relay" gives "relay".
  if (destination.empty()) destination = action == "direct" ? "direct" : "relay";
  if (!oneOf(destination, {"relay", "direct", "service"})) return "Unknown destination type";
  // Only checked fields are copied, so an id or an unknown field in the body never reaches the
  // stored rule.
  rule = {{"service_id", serviceId},
          {"target", target},
          {"target_type", targetType},
          {"action", action},
          {"destination_type", destination}};
  // A rule may leave through another service of the same account but not through its own: one on
  // 1485 can name 1486 if the account has it, and naming 1485 is refused.
  if (destination == "service") {
    const std::string via = textOf(body, "destination_service_id");
    if (via == serviceId || !routesSplitOwnsService(a, via))
      return "The destination service is not one of yours";
    rule["destination_service_id"] = via;
  }
  return {};
}

// The service's own domain, which no block rule may name (nor a subdomain or a parent of it).
constexpr const char* kProtectedDomain = "quelvovpn.test";

bool touchesProtected(std::string domain) {
  for (char& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string q = kProtectedDomain;
  auto under = [](const std::string& a, const std::string& b) {
    // The length test has to come first: with a shorter first name the subtraction would wrap
    // around.
    return a.size() > b.size() + 1 && a.compare(a.size() - b.size(), b.size(), b) == 0 &&
           a[a.size() - b.size() - 1] == '.';
  };
  return domain == q || under(domain, q) || under(q, domain);
}

// Tells service ids from words such as "direct" and "block" in the same field. "1486" passes,
// while "01486" and an empty text do not. Eighteen digits always fit a signed 64-bit number.
bool isServiceId(const std::string& id) {
  return !id.empty() && id.size() <= 18 && id[0] != '0' &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The refusal a saved configuration gets: a destination outside the account, or a block on a
// preset naming the service's own domain.
std::optional<FakeResponse> splitRefusal(const json& body, const SimAccount& a) {
  // The body must already be known to be an object, since reading a default from any other type
  // throws. The entry, the fallback and each rule's destination then go through one ownership
  // check, which passes over words and empty texts.
  std::vector<std::string> ids{textOf(body, "entry_service_id"), textOf(body, "others")};
  const json rules = body.value("rules", json::array());
  for (const auto& r : rules) ids.push_back(textOf(r, "destination"));
  for (const auto& id : ids) {
    if (isServiceId(id) && !routesSplitOwnsService(a, id))
      return FakeResponse::refusal(409, "VPN service is not owned by this account",
                                   "split_vpn_not_owned");
  }
  const json presets = body.value("presets", json::array());
  // Blocked domains are found by way of the preset: a rule with the destination "block" is matched
  // by its preset id to the presets in the same body, and their domains are tested. This runs
  // after the ownership check, so a body that breaks both rules gets the ownership refusal.
  for (const auto& r : rules) {
    if (textOf(r, "destination") != "block") continue;
    for (const auto& p : presets) {
      if (textOf(p, "id") != textOf(r, "preset_id")) continue;
      for (const auto& d : p.value("domains", json::array())) {
        if (d.is_string() && touchesProtected(d.get<std::string>()))
          return FakeResponse::refusal(
              409, std::string("Blocking this domain is not allowed: ") + kProtectedDomain,
              "split_block_protected");
      }
    }
  }
  return std::nullopt;
}

}  // namespace

QUELVO_SIM_ROUTES(split) {
  // The handlers that need the state copy this pointer, so it lives as long as they do.
  auto st = std::make_shared<SplitState>();

  sim.backend.on("GET", "/split-tunneling",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   // Reading also stores: the seed is kept if the account has no entry yet, and
                   // otherwise it is built and dropped.
                   std::lock_guard lock(st->mu);
                   return FakeResponse::success(
                       st->config.try_emplace(a.email, seedConfigFor(a.email)).first->second);
                 }));

  sim.backend.on(
      "PUT", "/split-tunneling",
      sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        json body = r.json();
        if (!body.is_object())
          return FakeResponse::refusal(400, "A configuration object is required", "bad_request");
        // Checked before anything stored is touched, so a refused body leaves the configuration
        // and its revision as they were.
        if (auto refused = splitRefusal(body, a)) return *refused;
        std::lock_guard lock(st->mu);
        // Seeding first lets even the first save count on from the seed: revision 3 becomes 4. The
        // client's own revision is overwritten. The body replaces the whole configuration, so a
        // field the client leaves out is gone.
        auto& stored = st->config.try_emplace(a.email, seedConfigFor(a.email)).first->second;
        body["revision"] = stored.value("revision", 0) + 1;
        stored = body;
        return FakeResponse::success(stored);
      }));

  // The home country whose traffic may go direct, for the best-location page.
  sim.backend.on("GET", "/split-tunneling/intent",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success(
                       {{"home_country", "nl"}, {"home_country_name", "Netherlands"}});
                 }));

  // What the user means to route after best location; accepted as sent.
  sim.backend.on("POST", "/split-tunneling/intent",
                 sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount&) {
                   const json body = r.json();
                   if (!body.is_object())
                     return FakeResponse::refusal(400, "An intent object is required",
                                                  "bad_request");
                   return FakeResponse::success(body);
                 }));

  sim.backend.on("GET", "/split-tunneling/presets",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success(presetCatalogue());
                 }));

  sim.backend.on("GET", "/routing-rules",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   // One list holds the rules of all the account's services; each rule names its
                   // own in "service_id".
                   const auto& rules = st->rules.try_emplace(a.email, seedRules()).first->second;
                   return FakeResponse::success(json(rules));
                 }));

  sim.backend.on("POST", kRulesPath,
                 sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const std::string serviceId = r.pathParam("id").value_or("");
                   // The service is checked before the body, so a service the account lacks
                   // answers 404 even when the rule is malformed too.
                   if (!routesSplitOwnsService(a, serviceId))
                     return FakeResponse::refusal(404, "Service not found", "not_found");
                   json rule;
                   if (auto refused = ruleFrom(r.json(), a, serviceId, rule); !refused.empty())
                     return FakeResponse::refusal(400, refused, "bad_request");
                   std::lock_guard lock(st->mu);
                   auto& rules = st->rules.try_emplace(a.email, seedRules()).first->second;
                   // The id stands because the checked rule carries none that could replace it in
                   // the merge. The first rule made gets "rr_100".
                   json stored = {{"id", "rr_" + std::to_string(st->nextRule++)}};
                   stored.update(rule);
                   rules.push_back(stored);
                   return FakeResponse::success(stored);
                 }));

  sim.backend.on(
      "PUT", kRulePath,
      sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string serviceId = r.pathParam("id").value_or("");
        const std::string ruleId = r.pathParam("rule").value_or("");
        if (!routesSplitOwnsService(a, serviceId))
          return FakeResponse::refusal(404, "Service not found", "not_found");
        json rule;
        if (auto refused = ruleFrom(r.json(), a, serviceId, rule); !refused.empty())
          return FakeResponse::refusal(400, refused, "bad_request");
        std::lock_guard lock(st->mu);
        for (auto& stored : st->rules.try_emplace(a.email, seedRules()).first->second) {
          // Both ids must match, so a rule reached through another service of the same account is
          // not found.
          if (textOf(stored, "id") != ruleId || textOf(stored, "service_id") != serviceId) continue;
          // Starts afresh instead of merging into the old rule. Otherwise "rr_2", changed to go
          // direct, would keep its "destination_service_id" of 1486. It keeps its id and its place
          // in the list.
          stored = json{{"id", ruleId}};
          stored.update(rule);
          return FakeResponse::success(stored);
        }
        return FakeResponse::refusal(404, "Rule not found", "not_found");
      }));

  sim.backend.on("DELETE", kRulePath,
                 sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const std::string serviceId = r.pathParam("id").value_or("");
                   const std::string ruleId = r.pathParam("rule").value_or("");
                   std::lock_guard lock(st->mu);
                   // The list is looked up by the caller's e-mail, so another account's rules are
                   // out of reach.
                   auto& rules = st->rules.try_emplace(a.email, seedRules()).first->second;
                   for (auto it = rules.begin(); it != rules.end(); ++it) {
                     if (textOf(*it, "id") != ruleId || textOf(*it, "service_id") != serviceId)
                       continue;
                     // Erasing invalidates the iterator, so the loop must end here. Deleting the
                     // same rule again answers 404.
                     rules.erase(it);
                     return FakeResponse::success();
                   }
                   return FakeResponse::refusal(404, "Rule not found", "not_found");
                 }));
}

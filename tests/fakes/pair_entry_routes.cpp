/*
 * Serves entry options from a map keyed by exit id and lets two POST routes change them in place.
 * Each handler asks the optional gate first, then locks the shared state, finds the exit and
 * answers 404 if it is not there. The changes are made to the stored JSON itself, so the next GET
 * shows them.
 */
#include "fakes/pair_entry_routes.h"

#include "fakes/fake_backend.h"

namespace quelvo::fakes {

using json = nlohmann::json;

// Only builds the JSON; the caller stores it in the state's map. The map key is the id as text, so
// exit 7 belongs under "7" although exit_service_id is a number. Each amount_minor is a hundred
// times its amount, as in "299" and 29900.
json pairEntrySampleOptions(int64_t exitId, const std::string& trialUntil) {
  return {
      {"exit_service_id", exitId},
      {"enabled", true},
      {"default_kind", "personal"},
      {"order_contract", 2},
      {"options",
       json::array({
           {{"kind", "personal"},
            {"available", true},
            {"price", {{"amount", "299"}, {"amount_minor", 29900}, {"currency", "RUB"}}},
            {"order", {{"pricing_id", "pe-personal-month"}, {"group_id", "RU"}, {"region", "msk"}}},
            {"term", 1},
            {"period", "month"},
            {"recommended", true},
            {"regions",
             json::array({{{"region", "msk"}, {"name_ru", "Москва"}, {"name_en", "Moscow"}}})}},
           {{"kind", "shared"},
            {"available", true},
            {"price", {{"amount", "149"}, {"amount_minor", 14900}, {"currency", "RUB"}}},
            {"promo",
             {{"applied", true},
              {"code", "ENTRY50"},
              {"price", {{"amount", "75"}, {"amount_minor", 7500}, {"currency", "RUB"}}}}},
            {"order", {{"pricing_id", "pe-shared-month"}, {"group_id", "RU"}}},
            {"term", 1},
            {"period", "month"}},
           {{"kind", "free"}, {"available", true}, {"speed_limit_mbps", 10}},
       })},
      {"current_entry",
       {{"kind", "personal"}, {"state", "trial"}, {"trial", {{"until", trialUntil}}}}},
  };
}

namespace {

FakeResponse pairEntryMissing() {
  return FakeResponse::refusal(404, "Service not found", "not_found");
}

}  // namespace

void installPairEntryRoutes(FakeBackend& backend, std::shared_ptr<PairEntryFakeState> state,
                            PairEntryGate gate) {
  backend.on("GET", "/services/{id}/entry-options", [state, gate](const FakeRequest& r) {
    // Runs before the lock is taken, so a gate may lock the state's mutex itself. An empty gate
    // lets everything through.
    if (gate) {
      if (auto refused = gate(r)) return *refused;
    }
    std::lock_guard lock(state->mu);
    const auto it = state->options.find(r.pathParam("id").value_or(""));
    if (it == state->options.end()) return pairEntryMissing();
    return FakeResponse::json(200, {{"status", "success"}, {"data", it->second}});
  });
  backend.on("POST", "/services/{id}/entry-free", [state, gate](const FakeRequest& r) {
    if (gate) {
      if (auto refused = gate(r)) return *refused;
    }
    std::lock_guard lock(state->mu);
    const auto it = state->options.find(r.pathParam("id").value_or(""));
    if (it == state->options.end()) return pairEntryMissing();
    // The counter belongs to the whole state, not to one exit: after a grant for "7", a request
    // for "8" is refused as well.
    if (state->freeOrders > 0) {
      return FakeResponse::json(
          409,
          {{"status", "error"}, {"code", "kind_unavailable"}, {"reason", "free_quota_exhausted"}});
    }
    ++state->freeOrders;
    it->second["current_entry"] = {
        {"kind", "free"}, {"state", "free_entry"}, {"speed_limit_mbps", 10}};
    // Marks the free option as used up, so that the options agree with the 409 a second order
    // gets.
    for (auto& option : it->second["options"]) {
      if (option.value("kind", "") == "free") {
        option["available"] = false;
        option["unavailable_reason"] = "free_quota_exhausted";
      }
    }
    return FakeResponse::json(200, {{"status", "ok"}});
  });
  backend.on("POST", "/services/{id}/entry-switch/confirm", [state, gate](const FakeRequest& r) {
    if (gate) {
      if (auto refused = gate(r)) return *refused;
    }
    std::lock_guard lock(state->mu);
    const auto it = state->options.find(r.pathParam("id").value_or(""));
    if (it == state->options.end()) return pairEntryMissing();
    // Parsing without exceptions turns a malformed body into a discarded value, which fails the
    // is_object() check below and gets the 409.
    const json body = json::parse(r.body, nullptr, false);
    // contains() comes first because operator[] on a mutable object would insert a null "switch".
    const json* held = it->second.contains("switch") ? &it->second["switch"] : nullptr;
    // The ids are compared as JSON, so the number 5 does not match the string "5".
    if (!held || !body.is_object() ||
        body.value("switch_id", json()) != held->value("switch_id", json()))
      return FakeResponse::json(409, {{"status", "error"}, {"code", "switch_unknown"}});
    // The earlier state is not looked at, so confirming the same switch again succeeds too.
    it->second["switch"]["state"] = "done";
    return FakeResponse::json(200, {{"status", "ok"}});
  });
}

}  // namespace quelvo::fakes

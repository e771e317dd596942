// Gifts: the public catalogue (terms of 1, 3 and 12 months, card, PayPal and Russian methods,
// recurring gifts through PayPal), each account's gifts (the demo's seeded with a paid, an unpaid,
// an activated and a recurring one), gift cards and redeeming codes (one available, one activated,
// one expired, one the account's own), and the page "/gift/pay/<id>" that marks a gift paid (on the
// HTTPS pay base, where the payment links point, and on the plain site base for tests).
#include <fmt/core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "seed.h"
#include "sim_routes.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Stored as an available card with "own_gift" set, so it can be looked up but redeeming it answers
// 409.
constexpr const char* kGiftOwnCode = "OWNG1FTC0DE00001";

// One mutex covers all three members. It is not recursive: giftsOf and findGift expect it to be
// held already, while cardOf takes it itself.
struct GiftsState {
  std::mutex mu;
  // findGift hands out pointers into these vectors. Adding or erasing a gift can invalidate them,
  // so they must not outlive the lock.
  std::map<std::string, std::vector<json>> byAccount;  // account e-mail -> gifts
  // Starts well above the seeded ids 101 to 104 and is shared by all accounts, so an id names one
  // gift across the whole map.
  int64_t nextId = 9001;
  // code -> card; "own" cards belong to the account that bought them
  std::map<std::string, json> cards;
};

// The code doubles as the message.
FakeResponse giftFailure(int status, const std::string& code) {
  return FakeResponse::json(status, {{"status", "error"}, {"error_code", code}, {"message", code}});
}

// The common shape of seeded and newly ordered gifts. The payment page also calls it, to get the
// fields a paid gift has.
json giftSeedOf(int64_t id, const std::string& status, int64_t months, const std::string& method) {
  json g = {{"id", id},
            {"billing", "once"},
            {"status", status},
            {"term_months", months},
            {"payment_method", method},
            {"recipient_name", "Alex"},
            {"message", "Happy birthday!"},
            {"sender_name", "Sam"},
            {"lang", "en"},
            {"design", "party"},
            {"created_at", "2026-12-01T10:00:00Z"},
            {"refundable", false}};
  // Any status but "pending_payment" means the gift was paid, so "activated" gets these fields
  // too. An unpaid gift has no code or link at all.
  if (status != "pending_payment") {
    g["paid_at"] = "2026-12-01T10:05:00Z";
    // The id is padded to nine digits: gift 101 gets "SIMG1FT000000101", and the link is built
    // from that code.
    g["code"] = fmt::format("SIMG1FT{:09d}", id);
    g["link"] = fmt::format("https://quelvo.test/gift/{}", g["code"].get<std::string>());
    g["expires_at"] = "2027-12-01T10:05:00Z";
  }
  return g;
}

// The lines after the list address gifts by position: 0 is id 101, 2 is id 103 and 3 is id 104.
// Reordering the list means changing those indexes as well.
std::vector<json> giftSeed() {
  std::vector<json> gifts = {
      giftSeedOf(101, "paid", 3, "paypal"), giftSeedOf(102, "pending_payment", 1, "sbp"),
      giftSeedOf(103, "activated", 12, "card_ru"), giftSeedOf(104, "paid", 1, "paypal")};
  gifts[2]["activated_at"] = "2026-12-05T09:00:00Z";
  gifts[2]["recipient_masked"] = "a***@example.com";
  gifts[3]["billing"] = "subscription";
  // The cancel route requires this object and answers 409 "gift_not_recurring" for a gift without
  // it.
  gifts[3]["recurring"] = {
      {"provider", "paypal"}, {"status", "active"}, {"periods_paid", 2}, {"cancelable", true}};
  // giftSeedOf sets this to false, so gift 101 is the only seeded one whose refund request is
  // accepted.
  gifts[0]["refundable"] = true;
  gifts[0]["delivery"] = {{"email", "alex@example.com"},
                          {"copy_to_me", true},
                          {"send_at", "2026-12-24T08:00:00Z"},
                          {"status", "scheduled"}};
  return gifts;
}

// A card can be activated only when it is available and not the account's own. Other states get a
// matching reason, so "expired" gives "gift_expired".
json giftCard(int64_t months, const std::string& state, bool own = false) {
  json card = {{"term_months", months},
               {"state", state},
               {"recipient_name", "Alex"},
               {"message", "Enjoy!"},
               {"sender_name", "Sam"},
               {"lang", "en"},
               {"design", "winter"},
               {"expires_at", "2027-12-01T10:00:00Z"},
               {"can_activate", state == "available" && !own}};
  if (own) card["own_gift"] = true;
  if (state != "available") card["reason"] = "gift_" + state;
  return card;
}

json giftCatalog() {
  json terms = json::array();
  for (const auto& [months, price] :
       std::vector<std::pair<int, double>>{{1, 4.99}, {3, 12.99}, {12, 39.99}}) {
    // per_month is not rounded: 12.99 over 3 months gives about 4.33, 39.99 over 12 gives 3.3325.
    // The pricing ids come out as 701, 703 and 712.
    terms.push_back({{"term_months", months},
                     {"price", price},
                     {"currency", "USD"},
                     {"per_month", price / months},
                     {"pricing_id", 700 + months}});
  }
  return {{"enabled", true},
          {"terms", terms},
          {"methods", json::array({"stripe_card", "paypal", "payssion_bankcard_ru",
                                   "payssion_sbp_ru", "payssion_yoomoney_ru"})},
          {"subscription", {{"enabled", true}, {"methods", json::array({"paypal"})}}},
          {"max_name", 40},
          {"max_message", 300},
          {"code_valid_months", 12},
          {"refund_after_days", 15}};
}

}  // namespace

QUELVO_SIM_ROUTES(gifts) {
  // Shared by the handlers below, which keep it alive after this function returns.
  auto state = std::make_shared<GiftsState>();
  state->cards["SIMAVAILABLE0001"] = giftCard(3, "available");
  state->cards["SIMACTIVATED0002"] = giftCard(1, "activated");
  state->cards["SIMEXPIRED000003"] = giftCard(12, "expired");
  state->cards[kGiftOwnCode] = giftCard(3, "available", true);
  // The gift's payment page is on the HTTPS pay base: the client opens only https payment links.
  auto* payBase = &sim.pay;
  // Called while a request is handled, so a payment link carries the origin as it is then, not as
  // it was at registration.
  const auto site = [payBase] { return payBase->origin(); };

  // The account's gifts, seeded on first use. Callers hold the lock.
  const auto giftsOf = [state](const SimAccount& account) -> std::vector<json>& {
    // try_emplace reports fresh only for an account seen for the first time. A demo account whose
    // gifts were changed or removed is therefore not seeded again.
    auto [it, fresh] = state->byAccount.try_emplace(account.email);
    // The demo's gifts; every other account starts without any.
    if (fresh && account.email == quelvo::sim::kDemoEmail) it->second = giftSeed();
    return it->second;
  };
  // Call with the lock held, and use the pointer only while it is held.
  const auto findGift = [giftsOf](const SimAccount& account, const FakeRequest& r) -> json* {
    const std::string id = r.pathParam("id").value_or("");
    for (json& g : giftsOf(account)) {
      // Compared as text, so an id such as "abc" or "0101" matches nothing and needs no parsing.
      if (std::to_string(g["id"].get<int64_t>()) == id) return &g;
    }
    return nullptr;
  };
  using Change = std::function<std::optional<FakeResponse>(json&, const FakeRequest&)>;
  // The frame for routes that work on one gift: lock, find, change, answer. The change edits the
  // gift in place and returns nothing to have the whole gift sent back. It runs under the lock, so
  // it must not lock the state again.
  const auto onGift = [&sim, state, findGift](const char* method, const char* path, Change change) {
    sim.backend.on(method, path,
                   sim.signedIn([state, findGift, change](const FakeRequest& r, const SimSession&,
                                                          const SimAccount& account) {
                     std::lock_guard lock(state->mu);
                     json* gift = findGift(account, r);
                     if (gift == nullptr) return giftFailure(404, "gift_not_found");
                     // A returned response is sent as it is. Mostly that is a refusal, but
                     // "shared" returns its own success this way.
                     if (auto refused = change(*gift, r)) return *refused;
                     return FakeResponse::success(*gift);
                   }));
  };

  // Needs no sign-in. The answer is built once at registration and is the same for every request.
  sim.backend.on("GET", "/gifts/catalog", FakeResponse::success(giftCatalog()));

  sim.backend.on("GET", "/gifts",
                 sim.signedIn([state, giftsOf](const FakeRequest&, const SimSession&,
                                               const SimAccount& account) {
                   std::lock_guard lock(state->mu);
                   return FakeResponse::success({{"gifts", giftsOf(account)}});
                 }));
  // Changes nothing, so onGift answers with the gift as stored.
  onGift("GET", "/gifts/{id}", [](json&, const FakeRequest&) { return std::nullopt; });

  sim.backend.on(
      "POST", "/gifts",
      sim.signedIn([state, giftsOf, site](const FakeRequest& r, const SimSession&,
                                          const SimAccount& account) {
        const json body = r.json();
        // The default 0 sends a missing term into the 422 below.
        const int64_t months = body.value("term_months", 0);
        if (months != 1 && months != 3 && months != 12)
          return giftFailure(422, "gift_term_unsupported");
        const std::string method = body.value("payment_method", "");
        const bool subscription = body.value("billing", "") == "subscription";
        // Matches the catalogue, which lists PayPal as the only subscription method.
        if (subscription && method != "paypal") return giftFailure(422, "gift_method_unsupported");
        // Locked after the checks, so a refused order uses up no id.
        std::lock_guard lock(state->mu);
        const int64_t id = state->nextId++;
        // The new gift starts with the seed's sample texts; the loop below replaces those the body
        // provides.
        json gift = giftSeedOf(id, "pending_payment", months, method);
        for (const char* key : {"recipient_name", "message", "sender_name", "lang", "design"}) {
          if (body.contains(key)) gift[key] = body[key];
        }
        if (subscription) gift["billing"] = "subscription";
        if (body.contains("delivery")) gift["delivery"] = body["delivery"];
        // giftsOf may seed the list at this moment, so the demo's first order still lands after
        // its four seeded gifts.
        giftsOf(account).push_back(gift);
        // The answer has the id and the link rather than the gift. The first order gets id 9001
        // and a link ending in "/gift/pay/9001".
        return FakeResponse::success(
            {{"gift_id", id}, {"payment_url", fmt::format("{}/gift/pay/{}", site(), id)}});
      }));

  sim.backend.on("POST", "/gifts/quote",
                 sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount&) {
                   const json body = r.json();
                   // One code is known, matched exactly. The amounts are fixed whatever the term:
                   // 1000 less 100 leaves 900 minor units, or 9.00 USD.
                   if (body.value("promo_code", "") != "GIFT10")
                     return giftFailure(422, "promo_not_found");
                   return FakeResponse::success({{"quote_id", "gq-1"},
                                                 {"code", "GIFT10"},
                                                 {"term_months", body.value("term_months", 0)},
                                                 {"discount_minor", 100},
                                                 {"original_minor", 1000},
                                                 {"total_minor", 900},
                                                 {"currency", "USD"},
                                                 {"expires_in", 900}});
                 }));

  // Gives the same link as the order did, for a gift still unpaid. The status stays
  // "pending_payment" until the payment page is opened.
  sim.backend.on(
      "POST", "/gifts/{id}/pay",
      sim.signedIn([state, findGift, site](const FakeRequest& r, const SimSession&,
                                           const SimAccount& account) {
        std::lock_guard lock(state->mu);
        json* gift = findGift(account, r);
        if (gift == nullptr) return giftFailure(404, "gift_not_found");
        if ((*gift)["status"] != "pending_payment") return giftFailure(409, "gift_not_payable");
        const int64_t id = (*gift)["id"].get<int64_t>();
        return FakeResponse::success(
            {{"gift_id", id}, {"payment_url", fmt::format("{}/gift/pay/{}", site(), id)}});
      }));

  onGift("PUT", "/gifts/{id}/delivery", [](json& gift, const FakeRequest& r) {
    const json body = r.json();
    // Replaces the whole object, so a field left out of the body returns to its default here
    // instead of keeping its earlier value.
    gift["delivery"] = {{"email", body.value("email", "")},
                        {"copy_to_me", body.value("copy_to_me", false)},
                        {"send_at", body.value("send_at", json())},
                        {"status", "scheduled"}};
    gift["lang"] = body.value("lang", "en");
    return std::optional<FakeResponse>();
  });
  onGift("DELETE", "/gifts/{id}/delivery", [](json& gift, const FakeRequest&) {
    // Erasing a missing key does nothing, so deleting the delivery twice succeeds both times.
    gift.erase("delivery");
    return std::optional<FakeResponse>();
  });
  onGift("POST", "/gifts/{id}/refund-request", [](json& gift, const FakeRequest&) {
    // Tested before "refundable", so that an activated gift gets its own error code even when it
    // isn't refundable either.
    if (gift["status"] == "activated")
      return std::optional(giftFailure(409, "gift_refund_activated"));
    if (!gift.value("refundable", false))
      return std::optional(giftFailure(409, "gift_refund_not_yet"));
    gift["status"] = "refund_requested";
    // Written out in full because a lambda's returns must all have one type; std::nullopt beside
    // std::optional(...) would not compile.
    return std::optional<FakeResponse>();
  });
  // The gift is left unchanged, but onGift still answers 404 for an id the account doesn't have.
  onGift("POST", "/gifts/{id}/shared", [](json&, const FakeRequest&) {
    return std::optional(FakeResponse::success({{"ok", true}}));
  });
  onGift("POST", "/gifts/{id}/recurring/cancel", [](json& gift, const FakeRequest&) {
    // Besides choosing the error, this keeps the assignments below from creating a "recurring"
    // object, since operator[] on a non-const json inserts missing keys.
    if (!gift.contains("recurring")) return std::optional(giftFailure(409, "gift_not_recurring"));
    gift["recurring"]["status"] = "canceled";
    gift["recurring"]["cancelable"] = false;
    return std::optional<FakeResponse>();
  });

  // Does its own search instead of using onGift, because erasing needs the vector and an iterator,
  // not just the gift.
  sim.backend.on("DELETE", "/gifts/{id}",
                 sim.signedIn([state, giftsOf](const FakeRequest& r, const SimSession&,
                                               const SimAccount& account) {
                   std::lock_guard lock(state->mu);
                   auto& gifts = giftsOf(account);
                   const std::string id = r.pathParam("id").value_or("");
                   for (auto it = gifts.begin(); it != gifts.end(); ++it) {
                     if (std::to_string((*it)["id"].get<int64_t>()) != id) continue;
                     if ((*it)["status"] != "pending_payment")
                       return giftFailure(409, "gift_not_cancelable");
                     // Copied before the erase so that the answer can show the gift as "canceled"
                     // although it is no longer listed.
                     json gone = *it;
                     gone["status"] = "canceled";
                     gifts.erase(it);
                     return FakeResponse::success(gone);
                   }
                   return giftFailure(404, "gift_not_found");
                 }));

  // Returns a copy, so callers can use the card after the lock is gone. Calling it with the lock
  // held would deadlock.
  const auto cardOf = [state](const FakeRequest& r) -> std::optional<json> {
    std::lock_guard lock(state->mu);
    const auto it = state->cards.find(r.pathParam("code").value_or(""));
    if (it == state->cards.end()) return std::nullopt;
    return it->second;
  };
  // Open without sign-in, while the redeem lookup below requires it; both answer with the same
  // card.
  sim.backend.on("GET", "/gifts/card/{code}", [cardOf](const FakeRequest& r) {
    const auto card = cardOf(r);
    return card ? FakeResponse::success(*card) : giftFailure(404, "gift_not_found");
  });
  sim.backend.on("GET", "/gifts/redeem/{code}",
                 sim.signedIn([cardOf](const FakeRequest& r, const SimSession&, const SimAccount&) {
                   const auto card = cardOf(r);
                   return card ? FakeResponse::success(*card) : giftFailure(404, "gift_not_found");
                 }));
  // A redeemed code adds its VPN to the account where the recipient placed it, paid for the gift's
  // term, and names it.
  sim.backend.on("POST", "/gifts/redeem",
                 sim.signedIn([state, world = &sim.world](const FakeRequest& r, const SimSession&,
                                                          const SimAccount& account) {
                   const json body = r.json();
                   const std::string code = body.value("code", "");
                   // The country and the city come as numbers or as texts.
                   const auto text = [&body](const char* key) {
                     // body is const, so the contains() test must guard operator[]. The
                     // conditional yields a temporary, and binding it to a const reference keeps
                     // it alive until the lambda returns.
                     const json& v = body.contains(key) ? body[key] : json();
                     // The number 5 and the text "5" both give "5"; a missing key and null give
                     // "".
                     return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump();
                   };
                   // Held to the end of the handler, so two requests with the same code can't both
                   // find the card available.
                   std::lock_guard lock(state->mu);
                   const auto it = state->cards.find(code);
                   if (it == state->cards.end()) return giftFailure(404, "gift_not_found");
                   // A reference into the map, so the state set below stays with the card for
                   // later lookups.
                   json& card = it->second;
                   // Comes before the state tests, because the account's own card is "available"
                   // and would otherwise pass them.
                   if (card.value("own_gift", false)) return giftFailure(409, "gift_not_payable");
                   if (card["state"] == "activated")
                     return giftFailure(409, "gift_already_activated");
                   if (card["state"] == "expired") return giftFailure(410, "gift_expired");
                   card["state"] = "activated";
                   card["can_activate"] = false;
                   const int months = card.value("term_months", 1);
                   const std::string group = text("group_id");
                   // An empty group falls back to "nl"; the city is passed on even when empty. The
                   // service is built once, so the account, the history and the answer all refer
                   // to the same id.
                   json service = quelvo::sim::seedOrderedService(world->newServiceId(),
                                                                  group.empty() ? "nl" : group,
                                                                  text("city_id"), months);
                   world->addService(account.email, service);
                   world->recordHistory(account.email, service, "created");
                   // The service's value is used as a plain date, and the suffix below makes it
                   // midnight UTC.
                   const std::string until = service["paid_until"];
                   return FakeResponse::success({{"term_months", months},
                                                 {"paid_until", until + "T00:00:00Z"},
                                                 {"service_id", service["id"]}});
                 }));

  // The gateway's page for a gift: opening it settles the gift.
  const auto payPage = [state](const FakeRequest& r) {
    // The page has no signed-in account, so the id is searched for across all accounts. Only lists
    // that giftsOf has already created are in the map.
    const std::string id = r.pathParam("id").value_or("");
    std::lock_guard lock(state->mu);
    for (auto& [email, gifts] : state->byAccount) {
      for (json& g : gifts) {
        // A gift that is already settled is skipped, so opening its page a second time answers
        // 404.
        if (std::to_string(g["id"].get<int64_t>()) != id || g["status"] != "pending_payment")
          continue;
        // A throwaway paid gift with the same id, used to get the payment fields in the seed's
        // format. Gift 9001 gets the code "SIMG1FT000009001".
        const json paid =
            giftSeedOf(g["id"].get<int64_t>(), "paid", g["term_months"].get<int64_t>(),
                       g["payment_method"].get<std::string>());
        // Only these four fields are copied, so the buyer's names, message, design and delivery
        // stay.
        for (const char* key : {"paid_at", "code", "link", "expires_at"}) g[key] = paid[key];
        g["status"] = "paid";
        return FakeResponse::text(200,
                                  "<!doctype html><title>Paid</title><p>Gift " + id +
                                      " paid (simulated). You can return to QuelvoVPN.</p>",
                                  "text/html");
      }
    }
    return FakeResponse::text(404, "<!doctype html><title>Not found</title><p>No such gift.</p>",
                              "text/html");
  };
  // Both bases share one handler and one state, so a gift paid on either shows as paid everywhere.
  sim.pay.onSite("GET", "/gift/pay/{id}", payPage);
  sim.backend.onSite("GET", "/gift/pay/{id}", payPage);
}

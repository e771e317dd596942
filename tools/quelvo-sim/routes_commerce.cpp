// Promo quotes and offers, shared VPN capacity and the demo account's recurring subscription.
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "seed.h"
#include "sim_routes.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr const char* kSubscriptionPath = "/subscriptions/recurring/501";
constexpr const char* kCapacityRequestPath = "/shared-vpn/capacity-requests/77";

// A service a slot order created, with its set-up under way; each order gets its own id.
json slotService(quelvo::sim::SimWorld& world, const json& body) {
  const std::string group = body.value("group_id", std::string("nl"));
  const std::string city = body.value("city_id", std::string());
  json s = quelvo::sim::seedOrderedService(world.newServiceId(), group, city, 1);
  s["vpn_tier"] = body.value("vpn_tier", std::string("personal"));
  s["billing_mode"] = "subscription";
  s["auto_renew"] = true;
  s["config_base64"] = "";
  s["protocols"] = json::array();
  s["protocol_id"] = nullptr;
  s["selected_protocol_id"] = nullptr;
  s["provisioning"] = {{"eta_seconds", 600}};
  return s;
}

std::atomic<int>& berlinCapacityPolls() {
  static std::atomic<int> polls{0};
  return polls;
}
std::atomic<bool>& berlinCapacityReady() {
  static std::atomic<bool> ready{false};
  return ready;
}

// What the user changed on subscription 501: its cancellation at the period end and a quantity
// for the next period.
struct DemoSubscriptionState {
  std::mutex mutex;
  bool cancelAtPeriodEnd = false;
  int pendingQuantity = 0;
  std::vector<int> slotServices;  // the VPNs personal slot orders put into its free slot
};
DemoSubscriptionState& demoSubscription() {
  static DemoSubscriptionState state;
  return state;
}

json subscription(const std::string& status, bool cancelAtPeriodEnd) {
  return {{"id", 501},
          {"provider", "paypal"},
          {"payment_method", "paypal"},
          {"status", status},
          {"term_months", 1},
          {"quantity", 3},
          {"pending_quantity", 0},
          {"unit_amount", 4.99},
          {"total_amount", 14.97},
          {"currency", "USD"},
          {"current_period_end", "2027-01-19T10:00:00Z"},
          {"cancel_at_period_end", cancelAtPeriodEnd},
          {"service_id", 1485},
          {"used_slots", 2},
          {"can_resume", cancelAtPeriodEnd},
          {"can_change_quantity", true},
          {"managed_by", "gateway"},
          {"service_ids", {1485, 1486}},
          {"can_cancel", !cancelAtPeriodEnd},
          {"reference", "I-DEMO501"},
          {"free_slots", 1},
          {"vpn_tier", "personal"}};
}

// 501 as the user left it.
json demoSubscriptionNow() {
  auto& state = demoSubscription();
  std::lock_guard lock(state.mutex);
  json s = subscription("active", state.cancelAtPeriodEnd);
  s["pending_quantity"] = state.pendingQuantity;
  for (int id : state.slotServices) s["service_ids"].push_back(id);
  const int used = static_cast<int>(state.slotServices.size());
  s["used_slots"] = s["used_slots"].get<int>() + used;
  s["free_slots"] = std::max(0, s["free_slots"].get<int>() - used);
  return s;
}

// The account's slots of a tier less those the demo's slot orders spent from 501.
json slotsNow(const SimAccount& account, const std::string& tier) {
  json slots = account.slots[tier];
  if (!account.gatewaySubscriber) return slots;
  int used = 0;
  {
    std::lock_guard lock(demoSubscription().mutex);
    used = static_cast<int>(demoSubscription().slotServices.size());
  }
  if (tier == "personal") slots["available"] = std::max(0, slots.value("available", 0) - used);
  for (auto& source : slots["sources"])
    if (source.value("recurring_id", 0) == 501)
      source["free"] = std::max(0, source.value("free", 0) - used);
  return slots;
}

// A personal slot order of the demo takes 501's free slot; false when none is left.
bool takeDemoSlot(const std::string& serviceId) {
  auto& state = demoSubscription();
  std::lock_guard lock(state.mutex);
  if (!state.slotServices.empty()) return false;
  state.slotServices.push_back(std::stoi(serviceId));
  return true;
}

// A subscription bought in the Google store, managed on a page of the simulator.
json googleSubscription(const std::string& manageUrl) {
  return {{"id", 503},
          {"provider", "google"},
          {"payment_method", "google_play"},
          {"status", "active"},
          {"term_months", 1},
          {"quantity", 1},
          {"unit_amount", 5.99},
          {"total_amount", 5.99},
          {"currency", "USD"},
          {"current_period_end", "2027-01-25T10:00:00Z"},
          {"managed_by", "google"},
          {"manage_url", manageUrl},
          {"service_ids", json::array()},
          {"used_slots", 0},
          {"free_slots", 0},
          {"reference", "GPA.3312-DEMO"},
          {"vpn_tier", "personal"}};
}

// A first payment the provider authorised: it turns active at the third read of the list.
json authorisedSubscription(bool active) {
  return {{"id", 502},
          {"provider", "stripe"},
          {"payment_method", "stripe_card"},
          {"status", active ? "active" : "pending"},
          {"term_months", 1},
          {"quantity", 1},
          {"unit_amount", 4.99},
          {"total_amount", 4.99},
          {"currency", "USD"},
          {"current_period_end", "2027-01-28T10:00:00Z"},
          {"used_slots", 0},
          {"managed_by", "gateway"},
          {"service_ids", json::array()},
          {"can_cancel", true},
          {"awaiting_confirmation", !active},
          {"reference", "I-DEMO502"},
          {"free_slots", active ? 1 : 0},
          {"vpn_tier", "personal"}};
}

std::atomic<int>& recurringListReads() {
  static std::atomic<int> reads{0};
  return reads;
}

json requestBody(const FakeRequest& request) { return json::parse(request.body, nullptr, false); }

// The price of a pricing id in the catalogue, in cents, and its term; a shared order pays the
// shared price. Unknown ids cost 4.99 for a month.
struct SimPrice {
  int minor = 499;
  int months = 1;
};
SimPrice catalogPrice(const json& catalogue, const std::string& pricingId, bool shared) {
  for (const auto& country : catalogue) {
    for (const auto& package : country.value("packages", json::array())) {
      for (const auto& p : package.value("pricing", json::array())) {
        if (p.value("id", "") != pricingId) continue;
        const json& offer = shared && p.contains("shared_vpn") ? p["shared_vpn"] : p;
        const double price = std::atof(offer.value("price", "4.99").c_str());
        return {static_cast<int>(price * 100 + 0.5), std::atoi(p.value("term", "1").c_str())};
      }
    }
  }
  return {};
}

// The codes the service takes: DEMO10 10 % off, the free tariff's first-hour GLOWX35 20 % and
// the annual chip's BLUM83 25 % (a 12-month term only). None: the code is refused.
std::optional<int> promoPercent(const std::string& code, int months) {
  if (code == "DEMO10") return 10;
  if (code == "GLOWX35") return 20;
  if (code == "BLUM83" && months == 12) return 25;
  return std::nullopt;
}

}  // namespace

QUELVO_SIM_ROUTES(commerce) {
  // "DEMO10" takes 10 % off; "DEMOHELD" is held by the demo account's unpaid order.
  sim.backend.on(
      "POST", "/orders/quote",
      sim.signedIn([world = &sim.world](const FakeRequest& request, const SimSession&,
                                        const SimAccount&) {
        const json body = requestBody(request);
        const std::string code = body.is_object() ? body.value("promo_code", "") : "";
        if (code == "DEMOHELD") {
          return FakeResponse::json(409, {{"status", "error"},
                                          {"error_code", "promo_checkout_pending"},
                                          {"pending_order_id", "inv-1001"},
                                          {"reason", "unpaid_order"}});
        }
        const SimPrice price =
            catalogPrice(world->packages, body.is_object() ? body.value("pricing_id", "") : "",
                         body.is_object() && body.value("vpn_tier", "") == "shared");
        const std::optional<int> percent = promoPercent(code, price.months);
        if (!percent) {
          return FakeResponse::json(422, {{"status", "error"}, {"error_code", "promo_not_found"}});
        }
        const int quantity = std::max(1, body.is_object() ? body.value("quantity", 1) : 1);
        const int original = price.minor * quantity;
        const int discount = original * *percent / 100;
        return FakeResponse::success({{"quote_id", "q-" + code},
                                      {"code", code},
                                      {"currency", "USD"},
                                      {"original_minor", original},
                                      {"discount_minor", discount},
                                      {"total_minor", original - discount},
                                      {"next_minor", original},
                                      {"term_months", price.months}});
      }));
  sim.backend.on(
      "POST", "/promocodes/offers",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
        return FakeResponse::success(json::array({{{"code", "DEMO10"}, {"discount_percent", 10}}}));
      }));
  sim.backend.on(
      "GET", "/shared-vpn/capacity",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
        return FakeResponse::success(
            {{"available_now", 3}, {"max_available", 8}, {"can_grow", true}, {"eta_minutes", 20}});
      }));
  // The request for more places in Berlin is ready at its second poll.
  sim.backend.on("GET", kCapacityRequestPath,
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   const bool ready = ++berlinCapacityPolls() >= 2;
                   if (ready) berlinCapacityReady() = true;
                   return FakeResponse::success({{"id", 77},
                                                 {"state", "waiting"},
                                                 {"ready", ready},
                                                 {"available_now", ready ? 2 : 1},
                                                 {"max_available", 4},
                                                 {"eta_minutes", ready ? 0 : 12}});
                 }));
  sim.backend.on("DELETE", kCapacityRequestPath,
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::text(204, "");
                 }));

  const std::string manageUrl = sim.pay.origin() + "/store/manage";
  sim.pay.onSite("GET", "/store/manage", [](const FakeRequest&) {
    return FakeResponse::text(
        200, "<!doctype html><title>Subscriptions</title><p>Store subscriptions (simulated).</p>",
        "text/html");
  });
  sim.backend.on(
      "GET", "/subscriptions/recurring?include=store",
      sim.signedIn([manageUrl, world = &sim.world](const FakeRequest&, const SimSession&,
                                                   const SimAccount& account) {
        if (account.email == quelvo::sim::kPastDueEmail) {
          const bool rebound = world->invoicePaid("sub-601-resubscribe");
          const bool termPaid = world->paidFor("renewal", account.email, "1485");
          return FakeResponse::success(
              {{"subscriptions",
                json::array({quelvo::sim::seedPastDueSubscription(rebound, termPaid)})}});
        }
        if (!account.gatewaySubscriber)
          return FakeResponse::success({{"subscriptions", json::array()}});
        const bool paid = ++recurringListReads() >= 3;
        return FakeResponse::success(
            {{"subscriptions", json::array({demoSubscriptionNow(), authorisedSubscription(paid),
                                            googleSubscription(manageUrl)})}});
      }));
  const std::string base = kSubscriptionPath;
  // Subscription 501 is the demo's: anyone else is told there is none.
  const auto subscriberOnly = [&sim](quelvo::sim::SimContext::SessionHandler handler) {
    return sim.signedIn(
        [handler](const FakeRequest& r, const SimSession& session, const SimAccount& account) {
          if (!account.gatewaySubscriber)
            return FakeResponse::refusal(404, "Subscription not found", "not_found");
          return handler(r, session, account);
        });
  };
  sim.backend.on("POST", base + "/cancel",
                 subscriberOnly([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   {
                     std::lock_guard lock(demoSubscription().mutex);
                     demoSubscription().cancelAtPeriodEnd = true;
                   }
                   return FakeResponse::success(demoSubscriptionNow());
                 }));
  sim.backend.on("POST", base + "/resume",
                 subscriberOnly([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   std::lock_guard lock(demoSubscription().mutex);
                   demoSubscription().cancelAtPeriodEnd = false;
                   return FakeResponse::success({{"status", "resumed"}});
                 }));
  sim.backend.on(
      "POST", base + "/quantity",
      subscriberOnly([](const FakeRequest& request, const SimSession&, const SimAccount&) {
        const json body = requestBody(request);
        const int quantity = body.is_object() ? body.value("quantity", 0) : 0;
        if (quantity >= 1 && quantity <= 20) {
          std::lock_guard lock(demoSubscription().mutex);
          demoSubscription().pendingQuantity = quantity;
        }
        return FakeResponse::success({{"status", "scheduled"}, {"quantity", quantity}});
      }));
  // Both pay on the simulator's own pay page.
  auto* context = &sim;
  sim.backend.on(
      "POST", base + "/resubscribe",
      subscriberOnly([context](const FakeRequest&, const SimSession&, const SimAccount& account) {
        context->world.openInvoice("sub-501-resubscribe",
                                   {.kind = "subscription", .email = account.email});
        return FakeResponse::success({{"redirect_url", context->payUrl("sub-501-resubscribe")}});
      }));
  // The past-due account binds its payment again on the pay page.
  sim.backend.on(
      "POST", "/subscriptions/recurring/601/resubscribe",
      sim.signedIn([context](const FakeRequest&, const SimSession&, const SimAccount& account) {
        if (account.email != quelvo::sim::kPastDueEmail)
          return FakeResponse::refusal(404, "Subscription not found", "not_found");
        context->world.openInvoice(
            "sub-601-resubscribe",
            {.kind = "pastdue_rebind", .email = account.email, .serviceId = "1485"});
        return FakeResponse::success({{"redirect_url", context->payUrl("sub-601-resubscribe")}});
      }));
  sim.backend.on(
      "POST", base + "/checkout",
      subscriberOnly([context](const FakeRequest&, const SimSession&, const SimAccount& account) {
        context->world.openInvoice("sub-501-checkout",
                                   {.kind = "subscription", .email = account.email});
        return FakeResponse::success({{"payment_url", context->payUrl("sub-501-checkout")}});
      }));

  // Orders: a new order pays on the simulator's pay page; a slot order spends the free slot of
  // subscription 501.
  auto* world = &sim.world;
  sim.backend.on(
      "POST", "/orders/create",
      sim.signedIn([context, world](const FakeRequest& request, const SimSession&,
                                    const SimAccount& account) {
        const json body = requestBody(request);
        // Tests ask for an order whose outcome stays unknown.
        if (request.header("X-Sim-Checkout-Processing")) {
          return FakeResponse::json(409, {{"status", "error"},
                                          {"error_code", "checkout_processing"},
                                          {"message", "The order is still being processed"}});
        }
        // Cards are down at the gateway for New York; PayPal still works there.
        if (body.is_object() && body.value("group_id", std::string()) == "us" &&
            body.value("payment_method", std::string()) == "stripe_card") {
          return FakeResponse::json(
              409,
              {{"status", "error"},
               {"error_code", "gateway_unavailable"},
               {"message", "Card payments are unavailable"},
               {"data", {{"method", "stripe_card"}, {"alternatives", json::array({"paypal"})}}}});
        }
        // From a country that pays with crypto only the gateway takes crypto, once.
        if (body.is_object() && quelvo::sim::cryptoOnlyAccount(account) &&
            (body.value("payment_method", std::string()) != "cryptomus" ||
             body.value("subscribe", false))) {
          return FakeResponse::json(
              409, {{"status", "error"},
                    {"error_code", "gateway_unavailable"},
                    {"message", "Only a one-time crypto payment is accepted from this country"},
                    {"data",
                     {{"method", body.value("payment_method", std::string())},
                      {"alternatives", json::array({"cryptomus"})}}}});
        }
        // A shared slot in Berlin waits for more places until the capacity request is ready.
        if (body.is_object() && body.value("use_subscription_slot", false) &&
            body.value("vpn_tier", std::string()) == "shared" &&
            body.value("group_id", std::string()) == "de" && !berlinCapacityReady()) {
          berlinCapacityPolls() = 0;
          return FakeResponse::json(409, {{"status", "error"},
                                          {"error_code", "shared_capacity_preparing"},
                                          {"message", "More places are being prepared"},
                                          {"capacity",
                                           {{"available_now", 1},
                                            {"max_available", 4},
                                            {"can_grow", true},
                                            {"eta_minutes", 12}}},
                                          {"capacity_request",
                                           {{"id", 77},
                                            {"state", "waiting"},
                                            {"ready", false},
                                            {"available_now", 1},
                                            {"max_available", 4},
                                            {"eta_minutes", 12}}}});
        }
        if (body.is_object() && body.value("use_subscription_slot", false)) {
          if (!account.slots.is_object() ||
              !account.slots.contains(body.value("vpn_tier", std::string("personal"))))
            return FakeResponse::refusal(409, "No free subscription slot", "no_free_slot");
          // The slot's new service is listed at once, still being set up; the demo's takes
          // the free slot of 501.
          const json service = slotService(*world, body);
          if (account.gatewaySubscriber && body.value("vpn_tier", std::string()) != "shared" &&
              !takeDemoSlot(service.value("id", std::string())))
            return FakeResponse::refusal(409, "No free subscription slot",
                                         "no_subscription_slots_available");
          world->addService(account.email, service);
          world->recordHistory(account.email, service, "created");
          g_printerr("quelvo-sim: slot order of service %s\n",
                     service.value("id", std::string()).c_str());
          return FakeResponse::success({{"invoice_id", "2002"}, {"service_id", service["id"]}});
        }
        // Paying it lists the ordered location as a new service, ready to connect.
        const auto text = [&body](const char* key) {
          return body.is_object() && body.contains(key) && body[key].is_string()
                     ? body[key].get<std::string>()
                     : std::string();
        };
        const std::string pricing = text("pricing_id");
        const SimPrice price = catalogPrice(world->packages, pricing, text("vpn_tier") == "shared");
        const int months = price.months;
        // A code the service takes lowers what the order charges.
        const std::optional<int> percent = promoPercent(text("promo_code"), months);
        const int places =
            std::max({1, body.value("quantity", 1),
                      static_cast<int>(body.value("locations", json::array()).size())});
        const int full = price.minor * places;
        const int charged = full - (percent ? full * *percent / 100 : 0);
        // A trial subscribes with nothing charged until its first charge; only an order that
        // renews can be one.
        const bool trial = text("purchase_intent") == "trial" && body.value("trial", false) &&
                           body.value("subscribe", false);
        g_printerr(
            "quelvo-sim: order 2001 purchase_intent=%s trial=%s cash=%d method=%s subscribe=%s\n",
            text("purchase_intent").c_str(), trial ? "true" : "false", trial ? 0 : charged,
            text("payment_method").c_str(), body.value("subscribe", false) ? "true" : "false");
        json service = quelvo::sim::seedOrderedService(quelvo::sim::kOrderedServiceId,
                                                       text("group_id"), text("city_id"), months);
        if (trial) {
          service["billing_mode"] = "subscription";
          service["auto_renew"] = true;
        }
        // What the payment lists: nothing today for a trial, the charged amount otherwise.
        const int paid = trial ? 0 : charged;
        world->openInvoice(
            "2001", {.kind = "order",
                     .email = account.email,
                     .serviceId = quelvo::sim::kOrderedServiceId,
                     .service = service,
                     .amount = std::to_string(paid / 100) + "." + std::to_string(paid % 100 / 10) +
                               std::to_string(paid % 10),
                     .paymentType = trial ? "trial" : ""});
        return FakeResponse::success({{"paid", false},
                                      {"bonus_amount", 0},
                                      {"cash_amount", trial ? 0.0 : charged / 100.0},
                                      {"client_id", account.clientId},
                                      {"invoice_id", "2001"},
                                      {"service_id", "1489"},
                                      {"payment_url", context->payUrl("2001")},
                                      {"store_account_token", nullptr}});
      }));
  // The account's own unpaid orders: paying one lists a service for each of its locations.
  sim.backend.on(
      "POST", "/orders/{invoice}/pay",
      sim.signedIn([context](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        const std::string invoice = r.pathParam("invoice").value_or("");
        for (const auto& order : account.pendingOrders) {
          if (order.value("invoice_id", "") != invoice) continue;
          json services = json::array();
          // An order of more places than it lists has the package's own place first.
          const json listed = order.value("locations", json::array());
          json locations = json::array();
          if (order.value("quantity", 1) > static_cast<int>(listed.size()))
            locations.push_back({{"group_id", order.value("group_id", "")},
                                 {"city_id", order.value("package_id", "")}});
          for (const auto& place : listed) locations.push_back(place);
          for (const auto& place : locations) {
            const std::string given = order.value("service_id", "");
            const std::string id =
                services.empty() && !given.empty() ? given : context->world.newServiceId();
            json service = quelvo::sim::seedOrderedService(id, place.value("group_id", ""),
                                                           place.value("city_id", ""),
                                                           order.value("term_months", 1));
            service["vpn_tier"] = order.value("vpn_tier", "personal");
            services.push_back(std::move(service));
          }
          context->world.openInvoice(
              invoice, {.kind = "order",
                        .email = account.email,
                        .service = services,
                        .amount = order.contains("amount") && order["amount"].is_string()
                                      ? order["amount"].get<std::string>()
                                      : std::string(),
                        .currency = order.value("currency", "USD")});
          return FakeResponse::success({{"payment_url", context->payUrl(invoice)}});
        }
        return FakeResponse::refusal(404, "Order not found", "not_found");
      }));
  sim.backend.on("POST", "/orders/2001/dismiss",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success();
                 }));
  // Each account's own slots; an account without a subscription has none.
  for (const std::string tier : {"personal", "shared"}) {
    sim.backend.on(
        "GET", "/subscriptions/slots?vpn_tier=" + tier,
        sim.signedIn([tier](const FakeRequest&, const SimSession&, const SimAccount& account) {
          if (account.slots.is_object() && account.slots.contains(tier))
            return FakeResponse::success(slotsNow(account, tier));
          return FakeResponse::success(
              {{"quantity", 0}, {"available", 0}, {"sources", json::array()}});
        }));
  }
}

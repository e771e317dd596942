// Renewal of the demo account's services, their cancellation, redeploy, entry city and IP family,
// and the protocol catalogue. Services are the account's own ("/services/active"); a quick second
// entry-city change or redeploy is refused with the server's cool-down, and the IP family reads as
// applying for three reads after a redeploy.
#include <fmt/format.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "seed.h"
#include "sim_history.h"
#include "sim_routes.h"
#include "sim_time.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;
using Clock = std::chrono::steady_clock;

// Counted from the last accepted entry change of one service, not from a refused try. remaining()
// turns it into the seconds still to wait, which the city list reports and the change route
// enforces.
constexpr auto kEntryCityCooldown = std::chrono::seconds(90);
// While this runs, a second redeploy of the same service is refused. It is separate from the
// applying reads below, which are counted in reads and not in seconds.
constexpr auto kRedeployTime = std::chrono::seconds(60);
constexpr int kRedeployApplyingReads = 3;
// Every demo service is paid until 2027-01-19 10:00 UTC (see paidUntilAfter).
// The service the seed's gateway subscription (501) renews.
constexpr const char* kGatewayService = "1485";
// The paired service: its entry runs in one of these cities. A service with an entry city mode
// of its own (the kinds account's) is paired too.
constexpr const char* kPairedService = "1486";

// Both entry city routes ask this first. Only the presence of "entry_city_mode" counts, not its
// value, so a service listing it as null is paired as well.
bool isPaired(const json& service) {
  return service.value("id", "") == kPairedService || service.contains("entry_city_mode");
}

// One instance is shared by the route handlers, and mu guards every field. A key missing from a
// map means that nothing has happened to that service yet. Times are not erased when they run out:
// remaining() decides from the clock whether an entry still matters.
struct RenewalState {
  std::mutex mu;
  std::map<std::string, std::string> entryCity;       // account/service -> city
  std::map<std::string, Clock::time_point> changed;   // account/service -> last entry change
  std::map<std::string, Clock::time_point> redeploy;  // account/service -> last redeploy
  std::map<std::string, bool> cancelled;
  // Renewals and subscriptions draw from this one counter, so their numbers don't collide: a
  // renewal that gets 2101 leaves 2102 for a subscription opened next.
  int nextInvoice = 2101;
};

// Parses with exceptions off: a malformed or empty body gives a discarded value instead of a
// throw. Callers have to test is_object() before reading a field, because value() throws on
// anything but an object.
json requestBody(const FakeRequest& request) { return json::parse(request.body, nullptr, false); }

// Returns a copy of the first service with this id, so changing the result leaves the account as
// it was. Empty when the id is unknown or the account's services are not an array.
std::optional<json> routesRenewalServiceOf(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return std::nullopt;
  for (const auto& s : account.services) {
    if (s.value("id", "") == id) return s;
  }
  return std::nullopt;
}

FakeResponse notFound() { return FakeResponse::refusal(404, "Service not found", "not_found"); }

// The demo services' paid-until (2027-01-19 10:00 UTC) moved on by whole months.
std::string paidUntilAfter(int months) {
  // Counting in whole months lets the year roll over by plain division. For 1 month, 24325 / 12 is
  // 2027 and 24325 % 12 + 1 is 2, giving 2027-02-19. For 12 months, 24336 gives year 2028 and
  // month 1, so 2028-01-19.
  const int index = 2027 * 12 + months;  // January 2027 is month 0 of 2027
  return fmt::format("{:04d}-{:02d}-19T10:00:00Z", index / 12, index % 12 + 1);
}

// The service's own paid-until (as paid renewals moved it) moved on by whole months.
std::string untilAfter(const json& service, int months) {
  // An empty day means the service's date could not be moved on, and the fixed demo date stands
  // in. With months at 0 this yields the current paid-until in the same format, which renewalInfo
  // relies on.
  const std::string day = quelvo::sim::dayMonthsAfter(service.value("paid_until", ""), months);
  return day.empty() ? paidUntilAfter(months) : day + "T10:00:00Z";
}

// Accepts the term as text or as an integer, so "12" and 12 both give 12. A missing term, another
// type or text without leading digits gives 0, which matches none of the terms asked for here (1,
// 3 and 12).
int termMonthsOf(const json& pricing) {
  if (!pricing.contains("term")) return 0;
  const json& term = pricing["term"];
  return term.is_string()           ? std::atoi(term.get<std::string>().c_str())
         : term.is_number_integer() ? term.get<int>()
                                    : 0;
}

// A term of the service's place costs what the catalogue asks for a new VPN there (the package of
// its city, else its country's first, at the price of its tier); empty when the catalogue sells
// no such term there.
std::string catalogueTermPrice(const json& catalogue, const json& service, int months) {
  const std::string location = service.value("location", "");
  // The location reads "City, rest", and the part before the first ", " is the city. Without that
  // separator find() gives npos and the whole text is taken as the city.
  const std::string city = location.substr(0, location.find(", "));
  const bool shared = service.value("vpn_tier", "") == "shared";
  for (const auto& country : catalogue) {
    // g_ascii_strcasecmp returns 0 on a match, so a non-zero result skips the country. The
    // service's flag and the catalogue's country id may therefore differ in letter case.
    if (g_ascii_strcasecmp(country.value("id", "").c_str(), service.value("flag", "").c_str()))
      continue;
    // A local copy that has to outlive the loops below, because `package` points into it.
    const json packages = country.value("packages", json::array());
    if (packages.empty()) continue;
    // The country's first package is the fallback. A package whose first city name equals the
    // service's city replaces it; later names in the list are not compared, and with several
    // matches the last one wins.
    const json* package = &packages[0];
    for (const auto& p : packages) {
      const json names = p.value("city_names", json::array());
      if (!names.empty() && names[0].value("name", "") == city) package = &p;
    }
    for (const auto& p : package->value("pricing", json::array())) {
      if (termMonthsOf(p) != months) continue;
      // The shared price applies only when the service is on the shared tier and this term has a
      // "shared_vpn" entry. Otherwise the term's own price is used, also for a shared service.
      const json& offer = shared && p.contains("shared_vpn") ? p["shared_vpn"] : p;
      return offer.value("price", "");
    }
  }
  return {};
}

// The service's renewal prices of a month and of a year, from the catalogue.
struct RenewalPrices {
  std::string month = "4.99";
  std::string year = "39.99";
};
// Month and year are looked up separately, so one may come from the catalogue while the other
// keeps its default.
RenewalPrices renewalPricesOf(const json& catalogue, const json& service) {
  RenewalPrices prices;
  if (std::string p = catalogueTermPrice(catalogue, service, 1); !p.empty()) prices.month = p;
  if (std::string p = catalogueTermPrice(catalogue, service, 12); !p.empty()) prices.year = p;
  return prices;
}

// Builds one renewal choice of an active service. `term` counts periods, not months: for service
// 1485 and "year" the result is pricing id "1485-12m", term 1, and a paid-until 12 months after
// the present one.
json option(const std::string& id, int term, const char* period, const std::string& price,
            const json& service) {
  const bool year = std::string(period) == "year";
  return {{"pricing_id", id + (year ? "-12m" : "-1m")},
          {"term", term},
          {"period", period},
          {"price", price},
          {"currency", "USD"},
          {"paid_until", untilAfter(service, year ? 12 : 1)}};
}

// A stopped service that can still be restored, from the account's suspended list.
std::optional<json> routesRenewalSuspendedOf(const SimAccount& account, const std::string& id) {
  const json& list = account.suspended;
  for (const auto& s : list) {
    if (s.is_object() && s.value("id", "") == id) return s;
  }
  return std::nullopt;
}

// The months and price of a suspended service's term: 1, 3 or 12 months of its monthly price.
int routesRenewalSuspendedTermOf(const std::string& pricing, const std::string& id) {
  if (pricing == id + "-3m") return 3;
  if (pricing == id + "-12m") return 12;
  return 1;
}

// The quote and the order for a suspended service both take their price from here. That keeps them
// equal, so a client sending back the quoted total passes the check in "/orders/renew".
std::string routesRenewalSuspendedPriceOf(const json& catalogue, const json& service, int months) {
  if (std::string listed = catalogueTermPrice(catalogue, service, months); !listed.empty())
    return listed;
  // Used when the service's price is missing, is not text or doesn't start with a number; in the
  // last two cases the throw is swallowed and this value stays.
  double monthly = 4.99;
  try {
    monthly = std::stod(service.value("price", "4.99"));
  } catch (...) {
  }
  // Where the catalogue sells no such term, a year costs ten months.
  return fmt::format("{:.2f}", monthly * (months == 12 ? 10 : months));
}

json routesRenewalSuspendedRenewalInfo(const json& catalogue, const json& service) {
  const std::string id = service.value("id", "");
  const std::string currency = service.value("currency", "USD");
  json options = json::array();
  // The loop runs in months, while the answer speaks in terms and periods: 3 becomes term 3 of
  // "month", and 12 becomes term 1 of "year". The pricing id keeps the months, as in "-12m", which
  // is what the term lookup reads back. The new paid-until is counted from the simulator's present
  // time, unlike an active service's, which is counted from its old paid-until.
  for (int months : {1, 3, 12}) {
    options.push_back(json{{"pricing_id", id + "-" + std::to_string(months) + "m"},
                           {"term", months == 12 ? 1 : months},
                           {"period", months == 12 ? "year" : "month"},
                           {"price", routesRenewalSuspendedPriceOf(catalogue, service, months)},
                           {"currency", currency},
                           {"paid_until", quelvo::sim::isoUtc(quelvo::sim::monthsAfter(
                                              quelvo::sim::SimClock::now(), months))}});
  }
  // Sent as JSON null when the service has no restore deadline, so the field is present in either
  // case.
  const json restoreUntil = service.contains("restore_until") ? service["restore_until"] : json();
  // The suspended list says "renew" where the renewal answer says "pay".
  std::string action = service.value("renewal_action", "renew");
  if (action == "renew") action = "pay";
  // Has the same top-level fields as renewalInfo, so a client can read both answers alike. Here
  // "paid_until" carries the date of suspension, and "can_pay" turns false while the action is
  // "restoring".
  return {{"label", service.value("label", "")},
          {"vpn_tier", service.value("vpn_tier", "personal")},
          {"location_name", service.value("location_name", "")},
          {"ipv4", service.value("ipv4", "")},
          {"status", "suspended"},
          {"paid_until", service.value("date_suspended", "")},
          {"restore_until", restoreUntil},
          {"renewal_action", action},
          {"term", 1},
          {"period", "month"},
          {"price", routesRenewalSuspendedPriceOf(catalogue, service, 1)},
          {"currency", currency},
          {"total_price", routesRenewalSuspendedPriceOf(catalogue, service, 1)},
          {"pricing_id", id + "-1m"},
          {"renewal_choices",
           {{"can_pay", action != "restoring"},
            {"current_pricing_id", id + "-1m"},
            {"options", options}}}};
}

// byGateway: a paid subscription order moved it to automatic renewal. Paid renewals moved its
// paid-until already.
json renewalInfo(const json& catalogue, const json& service, bool cancelled, bool byGateway) {
  const std::string id = service.value("id", "");
  // The cancelled flag matters only for the seeded gateway service. A subscription paid later sets
  // byGateway, and that wins even when the service was cancelled before.
  const bool gateway = (id == kGatewayService && !cancelled) || byGateway;
  const RenewalPrices prices = renewalPricesOf(catalogue, service);
  const json options = json::array(
      {option(id, 1, "month", prices.month, service), option(id, 1, "year", prices.year, service)});
  json choices = {{"can_pay", true}, {"current_pricing_id", id + "-1m"}, {"options", options}};
  // A service that already renews through the gateway gets no subscribe offer. For the others the
  // first charge falls on the present paid-until, as untilAfter with 0 months returns it.
  if (!gateway) {
    choices["subscribe_offer"] = {{"available", true},
                                  {"options", options},
                                  {"first_charge_at", untilAfter(service, 0)},
                                  {"methods", json::array({"stripe_card", "paypal"})},
                                  {"store", false}};
  }
  return {{"label", service.value("label", "")},
          {"vpn_tier", service.value("vpn_tier", "personal")},
          {"location_name", service.value("location", "")},
          {"ipv4", service.value("ipv4", "")},
          {"status", "active"},
          {"paid_until", untilAfter(service, 0)},
          {"restore_until", nullptr},
          {"renewal_action", gateway ? "gateway" : "pay"},
          {"term", 1},
          {"period", "month"},
          {"price", prices.month},
          {"currency", "USD"},
          {"total_price", prices.month},
          {"pricing_id", id + "-1m"},
          {"renewal_choices", choices}};
}

// St Petersburg has no ready entry node.
json entryCities(const std::string& id, const std::string& city, int64_t cooldown) {
  return {{"paired", true},
          {"entry_service_id", "1491"},
          {"exit_service_id", id},
          {"current_city", city},
          {"selected_mode", city.empty() ? "auto" : city},
          {"cooldown_remaining_seconds", cooldown},
          {"cities", json::array({{{"code", "mow"}, {"available", true}, {"ready_count", 3}},
                                  {{"code", "led"}, {"available", false}, {"ready_count", 0}},
                                  {{"code", "ovb"}, {"available", true}, {"ready_count", 1}}})}};
}

// Gives the whole seconds left, or 0 when the key has no entry or the time is over. It reads a map
// of the shared state, so the caller must hold the mutex.
int64_t remaining(const std::map<std::string, Clock::time_point>& at, const std::string& key,
                  Clock::duration lasts) {
  const auto it = at.find(key);
  if (it == at.end()) return 0;
  // The steady clock keeps the wait unaffected by changes to the system time.
  const auto left = it->second + lasts - Clock::now();
  return left <= Clock::duration::zero()
             ? 0
             : std::chrono::duration_cast<std::chrono::seconds>(left).count() + 1;
}

json protocolCatalog() {
  // The catalogue's protocols share the same flags; only the id, the shown name and the artifact
  // protocol differ.
  const auto entry = [](const char* id, const char* name, const char* artifact) {
    return json{{"id", id},
                {"display_name", name},
                {"artifact_protocol", artifact},
                {"available", true},
                {"orderable", true},
                {"native_connect", true},
                {"security_status", "supported"}};
  };
  return {{"default_protocol_id", "wireguard"},
          {"protocols", json::array({entry("wireguard", "WireGuard", "wireguard"),
                                     entry("vless", "VLESS", "vless"),
                                     // No seeded service has it: a reinstall would add it.
                                     entry("hysteria", "Hysteria", "hysteria")})}};
}

}  // namespace

// Registers the handlers on sim.backend. They hold the renewal state through a shared pointer,
// which keeps it alive after this function returns, but they reach the simulator through plain
// pointers, so it has to outlive them.
QUELVO_SIM_ROUTES(renewal) {
  auto st = std::make_shared<RenewalState>();
  using Handler = std::function<FakeResponse(const FakeRequest&, const SimAccount&, const json&,
                                             const std::string& key)>;
  using Otherwise =
      std::function<std::optional<FakeResponse>(const SimAccount&, const std::string& id)>;
  // A route on one of the account's services (else on what `otherwise` answers for the id).
  const auto owned = [&sim](Handler handler, Otherwise otherwise = {}) {
    return sim.signedIn(
        [handler, otherwise](const FakeRequest& r, const SimSession&, const SimAccount& account) {
          const std::string id = r.pathParam("id").value_or("");
          const auto service = routesRenewalServiceOf(account, id);
          if (!service) {
            if (otherwise) {
              if (auto answer = otherwise(account, id)) return *answer;
            }
            return notFound();
          }
          // The key joins email and service id, so two accounts that hold the same service id keep
          // separate cool-downs, cities and cancellations.
          return handler(r, account, *service, account.email + "/" + id);
        });
  };

  auto* context = &sim;
  sim.backend.on("GET", "/services/{id}/renewal-info",
                 owned(
                     [st, context](const FakeRequest&, const SimAccount& account,
                                   const json& service, const std::string& key) {
                       const std::string id = service.value("id", "");
                       // Asked before the lock is taken, so the renewal mutex isn't held during
                       // this call into the world.
                       const bool byGateway = context->world.renewsByGateway(account.email, id);
                       std::lock_guard lock(st->mu);
                       // Reading cancelled[key] inserts false for a service seen for the first
                       // time. The map is therefore written even on this GET, and the lock is
                       // needed.
                       return FakeResponse::success(renewalInfo(context->world.packages, service,
                                                                st->cancelled[key], byGateway));
                     },
                     // A suspended service is renewed like an active one, with its own terms.
                     [context](const SimAccount& account,
                               const std::string& id) -> std::optional<FakeResponse> {
                       const auto stopped = routesRenewalSuspendedOf(account, id);
                       if (!stopped) return std::nullopt;
                       return FakeResponse::success(
                           routesRenewalSuspendedRenewalInfo(context->world.packages, *stopped));
                     }));
  // A renewal whose expected total is not the price any more is refused as changed.
  sim.backend.on(
      "POST", "/orders/renew",
      sim.signedIn(
          [st, context](const FakeRequest& r, const SimSession&, const SimAccount& account) {
            const json body = requestBody(r);
            const std::string id = body.is_object() ? body.value("service_id", "") : "";
            // An active service takes precedence; the suspended list is searched only when the
            // account has no active one with this id. From here on, an empty `stopped` means the
            // active prices apply.
            const auto stopped = routesRenewalServiceOf(account, id)
                                     ? std::nullopt
                                     : routesRenewalSuspendedOf(account, id);
            if (!routesRenewalServiceOf(account, id) && !stopped) return notFound();
            const std::string pricing = body.value("pricing_id", id + "-1m");
            // An active service is offered a month and a year only, so any pricing id other than
            // its own "-12m" is charged as one month.
            int months = pricing == id + "-12m" ? 12 : 1;
            std::string price;
            if (stopped) {
              months = routesRenewalSuspendedTermOf(pricing, id);
              price = routesRenewalSuspendedPriceOf(context->world.packages, *stopped, months);
            } else {
              const RenewalPrices prices =
                  renewalPricesOf(context->world.packages, *routesRenewalServiceOf(account, id));
              price = months == 12 ? prices.year : prices.month;
            }
            // The check is skipped when the client sends no expected total. If sent, it must be
            // the same text as the price: "4.99" matches, while the number 4.99 is a different
            // JSON value and is refused.
            if (body.contains("expected_total") && body["expected_total"] != price) {
              return FakeResponse::json(409, {{"status", "error"},
                                              {"error_code", "renewal_price_changed"},
                                              {"message", "The price has changed."}});
            }
            std::string invoice;
            {
              std::lock_guard lock(st->mu);
              invoice = std::to_string(st->nextInvoice++);
            }
            // The order only opens an invoice and answers "paid": false. The months travel with
            // it, since this handler moves no paid-until itself.
            context->world.openInvoice(invoice, {.kind = "renewal",
                                                 .email = account.email,
                                                 .serviceId = id,
                                                 .months = months,
                                                 .amount = price});
            return FakeResponse::success({{"paid", false},
                                          {"cash_amount", price},
                                          {"client_id", account.clientId},
                                          {"invoice_id", invoice},
                                          {"service_id", id},
                                          {"payment_url", context->payUrl(invoice)}});
          }));
  sim.backend.on(
      "POST", "/services/{id}/subscribe",
      owned([st, context](const FakeRequest& r, const SimAccount& account, const json& service,
                          const std::string&) {
        const json body = requestBody(r);
        // A store purchase returns before an invoice is opened, so it uses up no invoice number.
        // The token ends in the service id and so differs between services.
        if (body.is_object() && body.contains("store_product_id")) {
          return FakeResponse::success({{"store_account_token", "6f1c3a52-8e0b-4d7e-9a51-00000000" +
                                                                    service.value("id", "")}});
        }
        std::string invoice;
        {
          std::lock_guard lock(st->mu);
          invoice = std::to_string(st->nextInvoice++);
        }
        // Unlike a renewal, this invoice names neither months nor amount. Opening it doesn't touch
        // the state kept here; renewal-info goes by what renewsByGateway reports.
        context->world.openInvoice(
            invoice,
            {.kind = "subscribe", .email = account.email, .serviceId = service.value("id", "")});
        return FakeResponse::success({{"paid", false},
                                      {"client_id", account.clientId},
                                      {"invoice_id", invoice},
                                      {"service_id", service.value("id", "")},
                                      {"payment_url", context->payUrl(invoice)},
                                      {"recurring_subscription_id", 502}});
      }));
  // A suspended service is deleted for good; an active one stops renewing.
  const auto deleteSuspended = [&sim](Handler active) {
    return sim.signedIn([world = &sim.world, active](const FakeRequest& r, const SimSession&,
                                                     const SimAccount& account) {
      const std::string id = r.pathParam("id").value_or("");
      if (world->removeSuspended(account.email, id)) {
        return FakeResponse::json(200,
                                  {{"status", "success"}, {"message", "The VPN was deleted."}});
      }
      const auto service = routesRenewalServiceOf(account, id);
      if (!service) return notFound();
      return active(r, account, *service, account.email + "/" + id);
    });
  };
  sim.backend.on("POST", "/services/{id}/cancel",
                 deleteSuspended([st](const FakeRequest&, const SimAccount&, const json& service,
                                      const std::string& key) {
                   if (service.value("id", "") != kGatewayService) {
                     return FakeResponse::refusal(409, "This VPN doesn't renew automatically.",
                                                  "not_subscription_service");
                   }
                   std::lock_guard lock(st->mu);
                   // renewal-info reads this flag: service 1485 then shows "pay" and gets a
                   // subscribe offer, unless a paid subscription renews it. No route here resets
                   // the flag, and cancelling again gives the same success.
                   st->cancelled[key] = true;
                   return FakeResponse::json(
                       200, {{"status", "success"},
                             {"message",
                              "Automatic renewal is off. The VPN runs until its paid "
                              "period ends."}});
                 }));
  // An active service of the account is refused, because it has no unpaid order. Other ids go to
  // the order history, and when nothing is deleted there the answer is 404.
  sim.backend.on("POST", "/services/{id}/delete-pending",
                 owned(
                     [](const FakeRequest&, const SimAccount&, const json&, const std::string&) {
                       return FakeResponse::refusal(409, "This VPN has no unpaid order.",
                                                    "not_pending");
                     },
                     // The history's unpaid order is deleted once.
                     [context](const SimAccount& account,
                               const std::string& id) -> std::optional<FakeResponse> {
                       if (!context->world.deletePendingHistoryItem(account.email, id))
                         return std::nullopt;
                       return FakeResponse::success();
                     }));
  sim.backend.on("POST", "/services/{id}/redeploy",
                 owned([st, world = &sim.world](const FakeRequest&, const SimAccount&, const json&,
                                                const std::string& key) {
                   // Held over both the check and the new time, so of two redeploys sent at once
                   // only one is accepted. A refused one leaves the time as it was and doesn't
                   // lengthen the wait.
                   std::lock_guard lock(st->mu);
                   if (remaining(st->redeploy, key, kRedeployTime) > 0) {
                     return FakeResponse::refusal(409, "A restart is already running.",
                                                  "vpn_restart_in_progress");
                   }
                   st->redeploy[key] = Clock::now();
                   // Marked only for an accepted redeploy, under the same account/service key as
                   // the state here.
                   world->markIpFamilyApplying(key, kRedeployApplyingReads);
                   return FakeResponse::success();
                 }));
  sim.backend.on("GET", "/services/{id}/entry-cities",
                 owned([st](const FakeRequest&, const SimAccount&, const json& service,
                            const std::string& key) {
                   const std::string id = service.value("id", "");
                   if (!isPaired(service)) return FakeResponse::success({{"paired", false}});
                   std::lock_guard lock(st->mu);
                   // The service's own city is copied in once, and from then on the stored choice
                   // counts. contains() is needed because an empty stored city is a real choice,
                   // automatic, and must not be overwritten by the seed.
                   if (!st->entryCity.contains(key))
                     st->entryCity[key] = service.value("entry_city", "");
                   return FakeResponse::success(entryCities(
                       id, st->entryCity[key], remaining(st->changed, key, kEntryCityCooldown)));
                 }));
  sim.backend.on(
      "POST", "/services/{id}/entry-city",
      owned([st](const FakeRequest& r, const SimAccount&, const json& service,
                 const std::string& key) {
        const std::string id = service.value("id", "");
        if (!isPaired(service)) {
          return FakeResponse::refusal(409, "This VPN has no entry city.", "not_paired");
        }
        const json body = requestBody(r);
        const std::string city = body.is_object() ? body.value("city", "") : "";
        // Checked before the cool-down, so a missing or unavailable city such as "led" is answered
        // with 409 even during the wait, and it starts no new one.
        if (city != "auto" && city != "mow" && city != "ovb") {
          return FakeResponse::refusal(409, "This city is not available.",
                                       "entry_city_unavailable");
        }
        std::lock_guard lock(st->mu);
        // The same number goes into the body, the message and the retry value, so the three agree.
        if (const int64_t wait = remaining(st->changed, key, kEntryCityCooldown); wait > 0) {
          return FakeResponse::json(
                     429, {{"status", "error"},
                           {"error_code", "entry_city_cooldown"},
                           {"retry_after_seconds", wait},
                           {"message", "Try again in " + std::to_string(wait) + " seconds."}})
              .retryAfter(static_cast<int>(wait));
        }
        // Each accepted request starts the cool-down anew, even if it names the city already in
        // use.
        st->changed[key] = Clock::now();
        // Automatic is stored as an empty city, the form entryCities() turns back into "auto". The
        // answer below gives the mode as it was sent.
        st->entryCity[key] = city == "auto" ? "" : city;
        return FakeResponse::success({{"paired", true},
                                      {"entry_service_id", "1491"},
                                      {"exit_service_id", id},
                                      {"current_city", st->entryCity[key]},
                                      {"selected_mode", city}});
      }));
  // Registered without signedIn, unlike the other routes here: the catalogue is the same for
  // everyone and needs no account.
  sim.backend.on("GET", "/protocols",
                 [](const FakeRequest&) { return FakeResponse::success(protocolCatalog()); });
  // The store route is inactive on this desktop: every store quote is unavailable.
  for (const char* method : {"GET", "POST"}) {
    sim.backend.on(method, "/shared-vpn/store-quotes",
                   sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                     return FakeResponse::json(
                         409, {{"status", "error"}, {"error_code", "store_quote_unavailable"}});
                   }));
  }
}

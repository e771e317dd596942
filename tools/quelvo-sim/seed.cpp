// Seed data of the simulator. Later endpoints add their data here.
#include "seed.h"

#include <glib.h>

#include <chrono>

#include "fakes/unsigned_jwt.h"
#include "sim_history.h"
#include "sim_time.h"

namespace quelvo::sim {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// How long the fake daemon's tunnels take to come up and go down; seedDaemon hands both values to
// its script.
constexpr auto kConnectTime = 400ms;
constexpr auto kDisconnectTime = 150ms;

// GLib allocates the encoded text, so it is copied into a std::string and the buffer is released
// with g_free. The length is passed along, so the input needs no terminating zero.
std::string base64(std::string_view text) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = b;
  g_free(b);
  return out;
}

// A stable, well-formed 32-byte key in base64 (WireGuard's key format), derived from a label.
std::string key32(std::string_view label) {
  // A SHA-256 digest is exactly 32 bytes, which is the length a WireGuard key needs. The same
  // label gives the same key on each run, so profiles stay stable between starts.
  guint8 digest[32];
  gsize len = sizeof(digest);
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(label.data()),
                    static_cast<gssize>(label.size()));
  // len goes in as the buffer's capacity and comes back as the number of bytes written. Reading
  // the digest closes the checksum, so no update may follow this call.
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  // 32 bytes encode to 44 characters, the last one the padding "="; vlessLink relies on that when
  // it cuts the key to 43.
  gchar* b = g_base64_encode(digest, len);
  std::string out = b;
  g_free(b);
  return out;
}

}  // namespace

// The backend sends each place's name in English, Russian and Chinese; a place the table lacks
// goes in English alone.
json placeNames(const std::string& english) {
  struct Names {
    const char* en;
    const char* ru;
    const char* zh;
  };
  // Lookup is by the exact English spelling, case included, and countries and cities share the one
  // table. A place added to the catalogue needs a row here to get its Russian and Chinese names.
  static constexpr Names kNames[] = {
      {"Netherlands", "Нидерланды", "荷兰"},
      {"Germany", "Германия", "德国"},
      {"United States", "США", "美国"},
      {"Japan", "Япония", "日本"},
      {"Poland", "Польша", "波兰"},
      {"Spain", "Испания", "西班牙"},
      {"Norway", "Норвегия", "挪威"},
      {"Finland", "Финляндия", "芬兰"},
      {"Amsterdam", "Амстердам", "阿姆斯特丹"},
      {"Frankfurt", "Франкфурт", "法兰克福"},
      {"Berlin", "Берлин", "柏林"},
      {"New York", "Нью-Йорк", "纽约"},
      {"Tokyo", "Токио", "东京"},
      {"Warsaw", "Варшава", "华沙"},
      {"Madrid", "Мадрид", "马德里"},
      {"Oslo", "Осло", "奥斯陆"},
      {"Helsinki", "Хельсинки", "赫尔辛基"},
  };
  // English comes first whether or not the table knows the place; orderedCityName reads element 0
  // as the English name, so this order must hold.
  json out = json::array({{{"lang", "en"}, {"name", english}}});
  for (const auto& n : kNames) {
    // The loop does not stop at a match, so an English name must appear in the table once; a
    // second row would add its languages twice.
    if (english != n.en) continue;
    out.push_back({{"lang", "ru"}, {"name", n.ru}});
    out.push_back({{"lang", "zh"}, {"name", n.zh}});
  }
  return out;
}

namespace {

// What a seeded service and its catalogue entry are built from. The id also feeds the keys and the
// VLESS user id, so changing it changes the profiles.
struct Place {
  std::string id;
  std::string country;  // English; the other languages come from placeNames
  std::string city;
  std::string flag;
  std::string ipv4;
  std::string slug;  // the city part of the region slug ("nl-ams")
};

// The order is part of the contract: seedWorld decorates services[0] (Amsterdam) and services[3]
// (Tokyo) by position, and front() is the fallback for an order from another country. Append new
// places at the end, and keep the flags distinct, as lookups go by flag.
const std::vector<Place>& places() {
  static const std::vector<Place> all = {
      {"1485", "Netherlands", "Amsterdam", "nl", "203.0.113.10", "ams"},
      {"1486", "Germany", "Frankfurt", "de", "203.0.113.20", "fra"},
      {"1487", "United States", "New York", "us", "203.0.113.30", "nyc"},
      {"1488", "Japan", "Tokyo", "jp", "203.0.113.40", "tyo"},
  };
  return all;
}

// The keys come from the id and the endpoint from ipv4, so a copy of a place with another id gets
// its own key pair labels while keeping the server address. seedMovedTo later finds that address
// in this text and replaces it.
std::string wireguardProfile(const Place& p) {
  return "[Interface]\n"
         "PrivateKey = " +
         key32("client-" + p.id) +
         "\n"
         "Address = 10.66.0.2/32\n"
         "DNS = 1.1.1.1, 1.0.0.1\n"
         "\n"
         "[Peer]\n"
         "PublicKey = " +
         key32("server-" + p.id) +
         "\n"
         "Endpoint = " +
         p.ipv4 +
         ":51820\n"
         "AllowedIPs = 0.0.0.0/0, ::/0\n"
         "PersistentKeepalive = 25\n";
}

// The id is padded with zeros to the 12 digits of a UUID's last group: "1485" becomes
// "000000001485". The id must not be longer than 12 characters, because the padding length is an
// unsigned subtraction.
std::string vlessLink(const Place& p) {
  return "vless://6f1c3a52-8e0b-4d7e-9a51-" + std::string(12 - p.id.size(), '0') + p.id + "@" +
         p.ipv4 +
         ":443?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.example.com"
         "&fp=chrome&pbk=" +
         key32("reality-" + p.id).substr(0, 43) + "&sid=ab12&type=tcp#" + p.city;
}

// Builds the full service object with the subscription defaults, then adjusts it for two places.
// Those adjustments test the id, not the flag: seedServiceAt and seedOrderedService replace the id
// first, so a Japanese or German service under another id keeps the defaults here. The WireGuard
// profile appears twice, in config_base64 and as the protocol's peer_conf, and the two must stay
// equal.
json service(const Place& p) {
  json s = {
      {"id", p.id},
      {"service_tier", "personal"},
      {"vpn_tier", "personal"},
      {"location", p.city + ", " + p.country},
      {"server_region", p.flag},
      {"flag", p.flag},
      {"country_names", placeNames(p.country)},
      {"city_names", placeNames(p.city)},
      {"label", ""},
      {"ipv4", p.ipv4},
      {"ipv6_available", false},
      {"ipv4_disable_available", false},
      {"ipv4_enabled", true},
      {"ipv6_enabled", false},
      {"dns_servers", {"1.1.1.1", "1.0.0.1"}},
      {"split_tunneling", false},
      {"config_base64", base64(wireguardProfile(p))},
      {"protocols",
       {{{"id", "wireguard"},
         {"name", "WireGuard"},
         {"client_protocol", "wireguard"},
         {"artefacts", {{"peer_conf", base64(wireguardProfile(p))}}}},
        {{"id", "vless"},
         {"name", "VLESS"},
         {"client_protocol", "vless"},
         {"artefacts", {{"client_url_txt", base64(vlessLink(p))}}}}}},
      {"protocol_id", "wireguard"},
      {"selected_protocol_id", "wireguard"},
      // As the renewal pages count: a month after the last renewal of 2026-12-19.
      {"date_renews", kSeedPaidUntil},
      {"paid_until", kSeedPaidUntil},
      {"billing_mode", "subscription"},
      {"auto_renew", true},
      {"access", "owner"},
      {"relay_enabled", false},
      {"relay_billing_supported", false},
  };
  // Tokyo is paid once, outside subscription 501: renewed by hand.
  if (p.id == "1488") {
    // Both fields change together, since a service that is renewed by hand must not also claim to
    // renew itself.
    s["billing_mode"] = "manual";
    s["auto_renew"] = false;
  }
  // Frankfurt runs IPv6 as well (its IP family starts with IPv6 on).
  if (p.id == "1486") {
    // The address is added only here; for the other ids the "ipv6" key is absent rather than
    // empty.
    s["ipv6"] = "2001:db8:20::17";
    s["ipv6_available"] = true;
    s["ipv6_enabled"] = true;
  }
  return s;
}

// The month must stay first and the year second, because packages() attaches the shared offers by
// index: [0] is the month, [1] the year. For "nl-1" the ids are "nl-1-1m" and "nl-1-12m".
json pricing(const std::string& packageId) {
  return json::array({{{"id", packageId + "-1m"},
                       {"price", "4.99"},
                       {"currency", "USD"},
                       {"term", "1"},
                       {"period", "month"},
                       {"pricing_id", packageId + "-1m"}},
                      {{"id", packageId + "-12m"},
                       {"price", "39.99"},
                       {"currency", "USD"},
                       {"term", "12"},
                       {"period", "month"},
                       {"pricing_id", packageId + "-12m"}}});
}

// One city of a country. The slug is the full region slug such as "nl-ams", and ready and queue
// are plain numbers from the caller.
json cityPackage(const std::string& id, const std::string& slug, const std::string& city, int ready,
                 int queue) {
  // Built once because the same list goes out under both "names" and "city_names".
  const json names = placeNames(city);
  return {{"id", id},         {"names", names},      {"pricing", pricing(id)},
          {"location", slug}, {"city_names", names}, {"ready", ready},
          {"queue", queue}};
}

// The location catalogue in the backend's wire form: the seed account's own country (nl) is
// marked, Germany has two cities and is recommended, the Netherlands and Japan are reachable from
// Russia, the United States has trouble from there.
json packages() {
  // The catalogue is built afresh on each call, so a caller may change its copy without touching
  // another's.
  json countries = json::array();
  for (const auto& p : places()) {
    // Each seeded place becomes a country with one package: Amsterdam gives the package "nl-1" at
    // "nl-ams" with 5 ready and none queued. This holds only while no two places share a flag;
    // otherwise the country would be listed twice.
    json country = {
        {"id", p.flag},
        {"flag", p.flag},
        {"mobile_price_group", "standard"},
        {"names", placeNames(p.country)},
        {"packages",
         json::array({cityPackage(p.flag + "-1", p.flag + "-" + p.slug, p.city, 5, 0)})},
    };
    if (p.flag == "nl") {
      country["client_country"] = true;
      country["ru_reach"] = "ok";
      // Amsterdam's shared year, with Berlin's the places of the unpaid account's shared order.
      country["packages"][0]["pricing"][1]["shared_vpn"] = {
          {"price", "17.94"}, {"currency", "USD"}, {"available", true}, {"max_clients", 10}};
    }
    if (p.flag == "us") {
      // The warning is set on the country and on its one package, as the two levels carry their
      // own marks.
      country["ru_warning"] = true;
      country["packages"][0]["ru_warning"] = true;
    }
    if (p.flag == "jp") {
      // The country and its city differ on purpose of the data: the country reads "partial" while
      // its Tokyo package reads "ok", so a reader of one level cannot stand in for the other.
      country["ru_reach"] = "partial";
      country["packages"][0]["ru_reach"] = "ok";
    }
    if (p.flag == "de") {
      country["recommended"] = true;
      // Must equal the id of the Frankfurt package, which is composed above as the flag plus "-1".
      country["default_package_id"] = "de-1";
      // Berlin has to be appended before the lines below, which reach it as packages[1]. It exists
      // only in the catalogue and has no entry in places(), so an order for it borrows Frankfurt's
      // server.
      country["packages"].push_back(cityPackage("de-2", "de-ber", "Berlin", 3, 1));
      // Berlin sells shared places too (its shared slot orders wait for capacity).
      country["packages"][1]["pricing"][0]["shared_vpn"] = {
          {"price", "1.99"}, {"currency", "USD"}, {"available", true}, {"max_clients", 10}};
      country["packages"][1]["pricing"][1]["shared_vpn"] = {
          {"price", "17.94"}, {"currency", "USD"}, {"available", true}, {"max_clients", 10}};
    }
    countries.push_back(std::move(country));
  }
  return countries;
}

}  // namespace

// services is only reported as "services_count"; it is not checked against any list, so the caller
// must pass the number the account really holds. The declaration's default of 4 matches the size
// of places().
json seedAccountInfo(const std::string& email, const std::string& clientId, int services) {
  return {
      {"email", email},
      {"client_id", clientId},
      {"language", "en_us"},
      {"balance", 0},
      {"currency", "USD"},
      {"total_credits", "12.50"},  // the backend formats the amount itself
      {"services_count", services},
      {"has_free_vpn", false},
      {"email_verified", true},
      {"registration_provider", "email"},
      {"checkout_ab", "a"},
      {"vpn_status_design", ""},
      {"update_banner_enabled", true},
      {"invite_banner_enabled", true},
      {"business_banner_enabled", true},
      {"network_country", "NL"},
      {"happ_connect_enabled", true},
      {"happ_multi_route_x2_enabled", true},
      // When the account was opened: the reminders count their onboarding from it.
      {"created_at", "2025-11-02T09:30:00Z"},
  };
}

// A list with one entry. json::array keeps the outer level an array, where plain braces could be
// read as an object.
json seedSuspendedServices() {
  return json::array({{{"id", "1479"},
                       {"vpn_tier", "personal"},
                       {"label", ""},
                       // The city alone, as the service sends it: the country is its own field.
                       {"location_name", "Warsaw"},
                       {"country", "Poland"},
                       {"flag", "pl"},
                       {"location", "Warsaw, Poland"},
                       {"ipv4", "203.0.113.90"},
                       {"restore_until", "2027-01-31 23:59:59"},
                       {"price", "4.99"},
                       {"currency", "USD"},
                       {"renewal_action", "renew"},
                       {"can_delete", true},
                       {"date_suspended", "2026-12-01 00:00:00"}}});
}

// One unpaid order for one month in one location. The amount is text while the term and the
// quantity are numbers, and "locations" is a list even for a single place.
json seedPendingOrders() {
  return json::array({{{"invoice_id", "inv-1001"},
                       {"service_id", "1501"},
                       {"pricing_id", "pl-1m"},
                       {"package_id", "pl-1m"},
                       {"amount", "4.99"},
                       {"currency", "USD"},
                       {"billing_mode", "one_time"},
                       {"location", "Warsaw, Poland"},
                       {"vpn_tier", "personal"},
                       {"date_billed", "2026-12-18 10:00:00"},
                       {"date_due", "2026-12-25 10:00:00"},
                       {"group_id", "pl"},
                       {"term_months", 1},
                       {"subscription", false},
                       {"quantity", 1},
                       {"locations", json::array({{{"group_id", "pl"}, {"city_id", "pl-1"}}})}}});
}

// A fixed offer in which only the client id varies, so the answer names the account it was made
// for.
json seedGatewayTrialOffer(const std::string& clientId) {
  return {{"eligible", true},
          {"days", 7},
          {"first_charge", "2027-01-07"},
          {"price", "4.99"},
          {"currency", "USD"},
          {"months", 1},
          {"max_quantity", 2},
          {"offer_window", true},
          {"trial_ab", "a"},
          {"client_id", clientId}};
}

// An explicit empty array, so that "requests" is sent as [] and not as null.
json seedLoginApprovals() { return {{"requests", json::array()}}; }

// Fills the world in a fixed order. The demo account must be added first: seedKindsAccount and
// seedBusyAccount read it back to copy its services and return without adding anything when it is
// missing. A change to the demo's first service therefore also shows in their accounts.
void seedWorld(SimWorld& world) {
  json services = json::array();
  // Keeps the order of places(), which the index-based changes below depend on.
  for (const auto& p : places()) services.push_back(service(p));
  // The demo shares its first service: a red-zone load with a day of hours and a 24 h key limit.
  json hourly = json::array();
  // The values spread over 30 to 99 without randomness: hour 0 gives 30, hour 1 gives 67, hour 2
  // gives 30 + 74 % 70 = 34, and hour 17 reaches 99. Hour 5 is the text "n/a", so a reader meets a
  // non-number in the list. Both branches are wrapped in json to give the conditional one type.
  for (int h = 0; h < 24; ++h) hourly.push_back(h == 5 ? json("n/a") : json(30 + (h * 37) % 70));
  // The current load of 88 lies above red_pct 85, which puts the service in the red zone. This
  // must be set before services is passed to addAccount and seedDemoHistory below.
  services[0]["share_load"] = {
      {"guests", 4},
      {"guests_today", 7},
      {"measured", true},
      {"now_pct", 88},
      {"peak_24h_pct", 95},
      {"fresh", true},
      {"yellow_pct", 60},
      {"red_pct", 85},
      {"hourly", hourly},
      {"kestrix_key_limit", 3},
      {"kestrix_key_window_hours", 24},
      {"kestrix_keys_used", 2},
      {"kestrix_count_semantics", "distinct_non_revoked_keys_rolling_24h"}};
  // Tokyo is one the server has seen fail: home offers the automatic fixer for it.
  services[3]["connection_health"] = {
      {"needs_fix", true}, {"reason", "connect_failed"}, {"failures", 3}};
  // The totals repeat what the sources add up to: here one source with a quantity of 3 and 1 free.
  const json slots = {{"quantity", 3},
                      {"available", 1},
                      {"sources", json::array({{{"vpn_tier", "personal"},
                                                {"managed_by", "gateway"},
                                                {"recurring_id", 501},
                                                {"quantity", 3},
                                                {"free", 1}}})}};
  // The shared tier also has a source with a free slot.
  json shared = slots;
  // Totals after the second source is added: 3 + 2 = 5 places and 1 + 1 = 2 free. They are written
  // by hand, so they must change with the sources.
  shared["quantity"] = 5;
  shared["available"] = 2;
  shared["sources"].push_back({{"vpn_tier", "shared"},
                               {"managed_by", "gateway"},
                               {"recurring_id", 0},
                               {"quantity", 2},
                               {"free", 1}});
  world.addAccount({.email = kDemoEmail,
                    .password = kDemoPassword,
                    .clientId = "client-demo-1",
                    .info = seedAccountInfo(kDemoEmail, "client-demo-1"),
                    .services = services,
                    .suspended = seedSuspendedServices(),
                    .pendingOrders = seedPendingOrders(),
                    .history = seedDemoHistory(services),
                    .slots = {{"personal", slots}, {"shared", shared}},
                    .gatewaySubscriber = true});
  // A second account with one service, for switching between saved accounts.
  world.addAccount({.email = kSecondEmail,
                    .password = kSecondPassword,
                    .clientId = "client-second-1",
                    .info = seedAccountInfo(kSecondEmail, "client-second-1", 1),
                    .services = json::array({seedServiceAt("1485", "nl", "", "")})});
  // Built apart from the account because two of its fields differ from the defaults. The count of
  // 0 agrees with the empty service list below.
  json googleInfo = seedAccountInfo(kGoogleEmail, "client-google-1", 0);
  googleInfo["registration_provider"] = "google";
  googleInfo["total_credits"] = "0.00";
  world.addAccount({.email = kGoogleEmail,
                    .password = kGooglePassword,
                    .clientId = "client-google-1",
                    .info = googleInfo,
                    .services = json::array()});
  world.packages = packages();
  seedKindsAccount(world);
  seedSplitAccount(world);
  seedUnpaidAccount(world);
  seedPastDueAccount(world);
  seedBusyAccount(world);
  seedTrialAccounts(world);
  seedManyAccounts(world);
}

namespace {

// Ignores case for ASCII letters only and does not depend on the locale, so "NL" equals "nl"
// whatever language the simulator runs in.
bool sameText(const std::string& a, const std::string& b) {
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The English name of a catalogue package in the ordered country: by its package id, its
// region slug or its city's own name.
std::string orderedCityName(const std::string& group, const std::string& city) {
  // An unknown country matches nothing and falls through to the empty result. For the group "us",
  // each of "us-1", "us-nyc", "New York" and "new-york" finds "New York".
  for (const auto& country : packages()) {
    if (!sameText(country.value("id", ""), group)) continue;
    for (const auto& package : country["packages"]) {
      const std::string name = package["city_names"][0].value("name", "");
      std::string slugged = name;
      // Turns spaces into hyphens, "New York" into "New-York"; the comparison without case then
      // accepts "new-york".
      for (char& c : slugged) c = c == ' ' ? '-' : c;
      if (sameText(package.value("id", ""), city) ||
          sameText(package.value("location", ""), city) || sameText(name, city) ||
          sameText(slugged, city))
        return name;
    }
  }
  // Empty means no match; seedOrderedService then keeps the city of the place it chose.
  return {};
}

// A seeded country wins over the location text: for "de" the result is Frankfurt even if location
// names another city. Otherwise the place is made up from the arguments and its id stays empty, so
// the caller has to set one.
Place placeOf(const std::string& flag, const std::string& location, const std::string& ipv4) {
  for (const auto& p : places()) {
    if (!sameText(p.flag, flag)) continue;
    Place out = p;
    // An empty address keeps the seeded server's own.
    if (!ipv4.empty()) out.ipv4 = ipv4;
    return out;
  }
  // Splits at the last ", ", so "Warsaw, Poland" gives Warsaw and Poland, and an earlier comma
  // stays in the city. Without a comma the whole text serves as both city and country.
  const auto comma = location.rfind(", ");
  Place p;
  p.city = comma == std::string::npos ? location : location.substr(0, comma);
  p.country = comma == std::string::npos ? location : location.substr(comma + 2);
  p.flag = flag;
  p.ipv4 = ipv4;
  // The first three bytes in lower case, "war" for Warsaw; a shorter city is taken whole. The
  // ASCII conversion leaves bytes of other scripts as they are.
  p.slug = p.city.substr(0, 3);
  for (char& c : p.slug) c = g_ascii_tolower(c);
  return p;
}

}  // namespace

nlohmann::json seedServiceAt(const std::string& id, const std::string& flag,
                             const std::string& location, const std::string& ipv4) {
  Place p = placeOf(flag, location, ipv4);
  // Set before service() runs, since the keys, the VLESS user id and the special cases for single
  // places all depend on the id.
  p.id = id;
  json s = service(p);
  // Only the seeded places' servers are billed through subscription 501.
  s["billing_mode"] = "manual";
  s["auto_renew"] = false;
  return s;
}

// Returns a patch with only the changed fields and leaves the given service as it was. Keys the
// service lacks are not added, apart from "ipv4", which is set in any case.
nlohmann::json seedMovedTo(const nlohmann::json& service, const std::string& ipv4) {
  const std::string old = service.value("ipv4", "");
  const auto moved = [&](const json& encoded) -> json {
    // Values that are not text pass through unchanged. The test for an empty old address is needed
    // because an empty search text matches at every position, and the loop below would never end.
    if (!encoded.is_string() || old.empty()) return encoded;
    gsize len = 0;
    guchar* raw = g_base64_decode(encoded.get<std::string>().c_str(), &len);
    // Built with the decoded length, as the decoded bytes are not a C string; the buffer belongs
    // to the caller and is freed next.
    std::string text(reinterpret_cast<const char*>(raw), len);
    g_free(raw);
    for (auto at = text.find(old); at != std::string::npos; at = text.find(old, at + ipv4.size()))
      text.replace(at, old.size(), ipv4);
    return base64(text);
  };
  json patch = {{"ipv4", ipv4}};
  if (service.contains("config_base64")) patch["config_base64"] = moved(service["config_base64"]);
  if (service.contains("protocols") && service["protocols"].is_array()) {
    // A working copy, since the service is const. Entries without an artefacts object are skipped
    // by the loop but stay in the list.
    json protocols = service["protocols"];
    for (auto& p : protocols) {
      if (!p.is_object() || !p.contains("artefacts") || !p["artefacts"].is_object()) continue;
      // value refers into the copy, so the assignment changes it in place. Every text artefact
      // goes through the same step, whichever protocol it belongs to; one without the old address
      // comes out with the same content.
      for (auto& [key, value] : p["artefacts"].items()) value = moved(value);
    }
    // The whole list goes into the patch, unchanged entries included, so that replacing the key
    // loses no protocol.
    patch["protocols"] = protocols;
  }
  return patch;
}

nlohmann::json seedOrderedService(const std::string& id, const std::string& group,
                                  const std::string& city, int months) {
  // The first place stands in when no flag matches the ordered country.
  Place p = places().front();
  for (const auto& place : places()) {
    if (sameText(place.flag, group)) p = place;
  }
  p.id = id;
  // Searches by the chosen place's flag, not by group, so that city and country stay together
  // after the fallback. An order for "de" and "de-2" becomes Berlin, with the address still
  // Frankfurt's.
  if (const std::string name = orderedCityName(p.flag, city); !name.empty()) p.city = name;
  json s = service(p);
  // Counts from the simulator's clock, not the system's, and treats a term below one month as one
  // month. Both date fields get the same day, replacing the fixed seed date set by service().
  const std::string until = dayUtc(monthsAfter(SimClock::now(), months < 1 ? 1 : months));
  s["paid_until"] = until;
  s["date_renews"] = until;
  s["billing_mode"] = "manual";
  s["auto_renew"] = false;
  s["date_added"] = spacedUtc(SimClock::now());
  return s;
}

// The daemon keeps a callback that refers to world, so world must outlive the daemon's use of it.
void seedDaemon(fakes::FakeDaemon& daemon, const SimWorld& world) {
  // VLESS 2.0 too, so that the command line's own help examples ("--protocol vless2") run here.
  // VLESS listens where its link says (443), WireGuard on 51820.
  for (const auto& p : places())
    daemon.setServiceInfo(
        p.id, {.name = p.city,
               .location = p.city + ", " + p.country,
               .endpoint = p.ipv4 + ":51820",
               .protocols = {"wireguard", "vless", "vless-xhttp"},
               .endpoints = {{"vless", p.ipv4 + ":443"}, {"vless-xhttp", p.ipv4 + ":443"}}});
  // A connect that names no VPN takes the account's only one.
  daemon.setAccountServices([&world](const std::string& email) {
    // Runs when the daemon asks, not at seeding, so it reads the account's services as they are at
    // that moment. An unknown email or a service list that is not an array gives an empty list.
    std::vector<std::string> ids;
    if (const auto account = world.account(email); account && account->services.is_array()) {
      for (const auto& s : account->services) {
        const auto id = s.find("id");
        // Text ids are taken with get, because dump would wrap them in quotes; a numeric id is
        // turned into its digits by dump. Entries without an id are left out.
        if (id != s.end()) ids.push_back(id->is_string() ? id->get<std::string>() : id->dump());
      }
    }
    return ids;
  });
  // The service of a paid new order connects as the seeded ones do.
  daemon.setServiceInfo(kOrderedServiceId, {.name = "Ordered",
                                            .location = "Ordered",
                                            .endpoint = places().front().ipv4 + ":51820",
                                            .protocols = {"wireguard", "vless"}});
  // As the real daemon: nothing connects without a session, and a connect without a profile
  // names a service it can fetch and a protocol that service offers.
  daemon.setScript({.connectTime = kConnectTime,
                    .disconnectTime = kDisconnectTime,
                    .requireSession = true,
                    .requireKnownService = true});
}

}  // namespace quelvo::sim

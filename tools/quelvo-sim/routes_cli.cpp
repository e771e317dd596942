// What the command-line client needs beyond the app's routes: the account's signed-in devices,
// the device links (QR sign-in and sign-in by approval, approved from another session or by
// opening the link in a browser) and the free tariff check.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "seed.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr int kLinkLifetimeSeconds = 300;
constexpr int kApprovalLifetimeSeconds = 120;
constexpr int kLinkPollSeconds = 2;
constexpr const char* kSessionsPath = "/api/account/sessions/";

struct Link {
  std::string id;
  std::string secret;
  std::string code;
  std::string status = "pending";  // "approved", "denied"
  std::string approvedBy;          // the e-mail of the account that approved it
  std::chrono::steady_clock::time_point expires;
  json info;              // what the approving side is shown
  std::string loginFor;   // a login approval: the e-mail of the account asked
  std::string matchCode;  // the number the requesting device shows, when one must be picked
};

struct CliState {
  std::mutex mu;
  std::map<std::string, std::vector<json>> otherDevices;  // by e-mail
  std::map<std::string, Link> links;                      // by link id
};

std::string nowStamp(int minutesAgo) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* then = g_date_time_add_minutes(now, -minutesAgo);
  gchar* text = g_date_time_format_iso8601(then);
  std::string out = text;
  g_free(text);
  g_date_time_unref(then);
  g_date_time_unref(now);
  return out;
}

std::vector<json> seedDevices() {
  return {
      {{"id", 7001},
       {"current", false},
       {"login_method", "qr"},
       {"platform", "android"},
       {"app_version", "2.4.1"},
       {"install", "play"},
       {"device_name", "Pixel 8"},
       {"ip", "198.51.100.7"},
       {"created_at", nowStamp(60 * 24 * 12)},
       {"last_seen_at", nowStamp(35)}},
      {{"id", 7002},
       {"current", false},
       {"login_method", "password"},
       {"platform", "windows"},
       {"app_version", "1.9.0"},
       {"install", "msi"},
       {"device_name", "Office laptop"},
       {"ip", "203.0.113.99"},
       {"created_at", nowStamp(60 * 24 * 40)},
       {"last_seen_at", nowStamp(60 * 5)}},
  };
}

// The demo's other signed-in devices; any other account is signed in on this one alone.
std::vector<json> seedDevicesOf(const std::string& email) {
  return email == quelvo::sim::kDemoEmail ? seedDevices() : std::vector<json>();
}

// Two digits, and two other numbers to pick from beside them, in a shuffled order.
std::pair<std::string, json> matchNumbers() {
  std::vector<std::string> options;
  while (options.size() < 3) {
    const std::string n = std::to_string(g_random_int_range(10, 100));
    if (std::find(options.begin(), options.end(), n) == options.end()) options.push_back(n);
  }
  const std::string match = options[static_cast<size_t>(g_random_int_range(0, 3))];
  return {match, json(options)};
}

// The numeric id under which a session shows in the device list.
std::int64_t deviceIdOf(const SimSession& s) {
  const auto dash = s.sid.rfind('-');
  return 9000 + (dash == std::string::npos ? 0 : std::stoll(s.sid.substr(dash + 1)));
}

json currentDevice(const FakeRequest& r, const SimSession& s) {
  return {
      {"id", deviceIdOf(s)},
      {"current", true},
      {"login_method", "password"},
      {"platform", r.header("X-Client-Platform").value_or("")},
      {"app_version", r.header("X-Client-Version").value_or("")},
      {"install", r.header("X-Client-Install").value_or("")},
      {"device_name", r.header("X-Device-Name").value_or(r.header("X-Client-Device").value_or(""))},
      {"ip", "127.0.0.1"},
      {"created_at", nowStamp(1)},
      {"last_seen_at", nowStamp(0)}};
}

std::string randomCode() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code += '-';
    code += kAlphabet[g_random_int_range(0, sizeof kAlphabet - 1)];
  }
  return code;
}

std::string upperTrimmed(std::string s) {
  gchar* up = g_ascii_strup(g_strstrip(s.data()), -1);
  std::string out = up;
  g_free(up);
  return out;
}

std::string routesCliTextOf(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                : std::string();
}

// An approval of a login link that must pick the number the other device shows.
std::optional<FakeResponse> refusedMatch(Link& link, const json& body, bool deny) {
  if (deny || link.matchCode.empty()) return std::nullopt;
  const std::string picked = routesCliTextOf(body, "match_code");
  if (picked.empty())
    return FakeResponse::refusal(400, "Pick the number the other device shows", "match_required");
  if (picked == link.matchCode) return std::nullopt;
  link.status = "denied";
  return FakeResponse::refusal(403, "The number did not match", "match_mismatch");
}

Link* linkByCode(CliState& st, const std::string& code) {
  for (auto& [id, link] : st.links)
    if (link.code == code) return &link;
  return nullptr;
}

// A pending link by its code, or a pending login link by the match number it shows (so that what
// the waiting page shows can be typed into the site's link page).
Link* pendingByCodeOrMatch(CliState& st, const std::string& code) {
  if (Link* link = linkByCode(st, code); link && link->status == "pending") return link;
  for (auto& [id, link] : st.links)
    if (!link.loginFor.empty() && link.status == "pending" && !link.matchCode.empty() &&
        link.matchCode == code)
      return &link;
  return nullptr;
}

// A new link of a start request, without its code.
Link newLink(const FakeRequest& r, const json& body, int lifetimeSeconds) {
  Link link;
  gchar* id = g_uuid_string_random();
  link.id = id;
  g_free(id);
  link.secret = routesCliTextOf(body, "device_secret");
  link.expires = std::chrono::steady_clock::now() + std::chrono::seconds(lifetimeSeconds);
  link.info = {{"platform", r.header("X-Client-Platform").value_or("")},
               {"app_version", r.header("X-Client-Version").value_or("")},
               {"install", r.header("X-Client-Install").value_or("")},
               {"device_name", routesCliTextOf(body, "device_name")},
               {"ip", "127.0.0.1"},
               {"created_at", nowStamp(0)},
               {"city", "Amsterdam"},
               {"country", "Netherlands"}};
  return link;
}

}  // namespace

QUELVO_SIM_ROUTES(cli) {
  auto st = std::make_shared<CliState>();
  auto& world = sim.world;

  sim.backend.on("GET", "/account/sessions",
                 sim.signedIn([st](const FakeRequest& r, const SimSession& s, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   auto it = st->otherDevices.try_emplace(a.email, seedDevicesOf(a.email)).first;
                   json list = json::array({currentDevice(r, s)});
                   for (const auto& d : it->second) list.push_back(d);
                   return FakeResponse::success(list);
                 }));

  sim.backend.on("POST", "/account/sessions/revoke-others",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   auto it = st->otherDevices.try_emplace(a.email, seedDevicesOf(a.email)).first;
                   const auto revoked = it->second.size();
                   it->second.clear();
                   return FakeResponse::success({{"revoked", revoked}});
                 }));

  // One device: DELETE /api/account/sessions/<id>. Paths with an id in them have no route of
  // their own, so they arrive here.
  auto revoke =
      sim.signedIn([st, &world](const FakeRequest& r, const SimSession& s, const SimAccount& a) {
        const std::string idText = r.fullPath.substr(std::string(kSessionsPath).size());
        char* end = nullptr;
        const long long id = std::strtoll(idText.c_str(), &end, 10);
        if (idText.empty() || *end)
          return FakeResponse::refusal(400, "Invalid session id", "bad_request");
        if (id == deviceIdOf(s)) {
          world.closeSession(s.sid);
          return FakeResponse::success();
        }
        std::lock_guard lock(st->mu);
        auto& others = st->otherDevices.try_emplace(a.email, seedDevicesOf(a.email)).first->second;
        for (auto it = others.begin(); it != others.end(); ++it) {
          if ((*it)["id"].get<long long>() != id) continue;
          others.erase(it);
          return FakeResponse::success();
        }
        return FakeResponse::refusal(404, "Session not found", "not_found");
      });
  sim.backend.setFallback([revoke](const FakeRequest& r) {
    if (r.method == "DELETE" && r.fullPath.rfind(kSessionsPath, 0) == 0) return revoke(r);
    return quelvo::sim::unanswered(r);
  });

  sim.backend.on("POST", "/device-link/start", [st, &backend = sim.backend](const FakeRequest& r) {
    const auto body = r.json();
    const std::string secret = routesCliTextOf(body, "device_secret");
    if (secret.size() < 32)
      return FakeResponse::refusal(400, "A device secret is required", "bad_request");
    Link link = newLink(r, body, kLinkLifetimeSeconds);
    std::lock_guard lock(st->mu);
    do link.code = randomCode();
    while (linkByCode(*st, link.code));
    const json answer = {{"link_id", link.id},
                         {"user_code", link.code},
                         {"verify_url", backend.origin(r.base) + "/link?code=" + link.code},
                         {"expires_in", kLinkLifetimeSeconds},
                         {"interval", kLinkPollSeconds}};
    st->links[link.id] = std::move(link);
    return FakeResponse::success(answer);
  });

  // Sign-in by approval: a "login" link for the account of the e-mail, with a number to match
  // when asked for.
  sim.backend.on("POST", "/login-approval/start", [st](const FakeRequest& r) {
    const auto body = r.json();
    if (routesCliTextOf(body, "device_secret").size() < 32)
      return FakeResponse::refusal(400, "A device secret is required", "bad_request");
    const std::string email = upperTrimmed(routesCliTextOf(body, "email"));
    if (email.empty()) return FakeResponse::refusal(422, "An e-mail is required", "bad_request");
    Link link = newLink(r, body, kApprovalLifetimeSeconds);
    gchar* lower = g_ascii_strdown(email.c_str(), -1);
    link.loginFor = lower;
    g_free(lower);
    link.info["kind"] = "login";
    json options = json::array();
    if (body.is_object() && body.value("number_match", false))
      std::tie(link.matchCode, options) = matchNumbers();
    link.info["match_options"] = options;
    link.info["match_required"] = !link.matchCode.empty();
    std::lock_guard lock(st->mu);
    do link.code = randomCode();
    while (linkByCode(*st, link.code));
    json answer = {{"link_id", link.id},
                   {"user_code", link.code},
                   {"expires_in", kApprovalLifetimeSeconds},
                   {"interval", kLinkPollSeconds}};
    if (!link.matchCode.empty()) answer["match_code"] = link.matchCode;
    st->links[link.id] = std::move(link);
    return FakeResponse::success(answer);
  });

  sim.backend.on("POST", "/device-link/poll", [st, &world](const FakeRequest& r) {
    const auto body = r.json();
    std::lock_guard lock(st->mu);
    auto it = st->links.find(routesCliTextOf(body, "link_id"));
    if (it == st->links.end() || it->second.secret != routesCliTextOf(body, "device_secret"))
      return FakeResponse::refusal(404, "Unknown link", "link_not_found");
    Link& link = it->second;
    if (link.status == "pending" && std::chrono::steady_clock::now() > link.expires)
      link.status = "expired";
    if (link.status != "approved")
      return FakeResponse::success({{"status", link.status}, {"interval", kLinkPollSeconds}});
    const auto account = world.account(link.approvedBy);
    st->links.erase(it);  // the tokens go out once
    if (!account) return FakeResponse::success({{"status", "denied"}});
    const auto session = world.openSession(*account);
    return FakeResponse::success({{"status", "approved"},
                                  {"access_token", world.accessTokenFor(session)},
                                  {"refresh_token", session.refreshToken}});
  });

  sim.backend.on("GET", "/device-link/info",
                 sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount&) {
                   std::lock_guard lock(st->mu);
                   const Link* link = linkByCode(*st, upperTrimmed(r.param("code").value_or("")));
                   if (!link)
                     return FakeResponse::refusal(404, "No sign-in is waiting for this code",
                                                  "link_not_found");
                   json info = link->info;
                   info["status"] = link->status;
                   if (!info.contains("kind"))
                     info["kind"] = link->loginFor.empty() ? "device" : "login";
                   if (!info.contains("match_options")) info["match_options"] = json::array();
                   if (!info.contains("match_required")) info["match_required"] = false;
                   return FakeResponse::success(info);
                 }));

  sim.backend.on("POST", "/device-link/approve",
                 sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const auto body = r.json();
                   std::lock_guard lock(st->mu);
                   Link* link = linkByCode(*st, upperTrimmed(routesCliTextOf(body, "code")));
                   if (!link || link->status != "pending" ||
                       (!link->loginFor.empty() && link->loginFor != a.email))
                     return FakeResponse::refusal(404, "No sign-in is waiting for this code",
                                                  "link_not_found");
                   const bool deny = body.is_object() && body.value("deny", false);
                   if (const auto refused = refusedMatch(*link, body, deny)) return *refused;
                   link->status = deny ? "denied" : "approved";
                   link->approvedBy = a.email;
                   return FakeResponse::success();
                 }));

  // The login approvals that wait for the signed-in account's devices.
  sim.backend.on("GET", "/login-approval/pending",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   json requests = json::array();
                   for (const auto& [id, link] : st->links) {
                     if (link.loginFor == a.email && link.status == "pending" &&
                         std::chrono::steady_clock::now() <= link.expires)
                       requests.push_back({{"code", link.code}});
                   }
                   return FakeResponse::success({{"requests", requests}});
                 }));

  // Asks the account's devices to approve a sign-in, as another device typing the e-mail would;
  // the page tells what that device would show (and what it needs to poll).
  sim.backend.onSite("GET", "/sim/request-login", [st, &world](const FakeRequest& r) {
    const std::string email = r.param("email").value_or(quelvo::sim::kDemoEmail);
    if (!world.account(email)) return FakeResponse::text(404, "No such account.\n");
    Link link;
    gchar* id = g_uuid_string_random();
    link.id = id;
    g_free(id);
    gchar* secret = g_uuid_string_random();
    link.secret = std::string(secret) + "-sim-device-secret";
    g_free(secret);
    link.expires = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    link.loginFor = email;
    link.matchCode = std::to_string(g_random_int_range(10, 100));
    json options = json::array();
    const int position = g_random_int_range(0, 3);
    for (int i = 0, decoy = 10; i < 3; ++i) {
      if (i == position) {
        options.push_back(link.matchCode);
        continue;
      }
      while (std::to_string(decoy) == link.matchCode) ++decoy;
      options.push_back(std::to_string(decoy));
      decoy += 31;
    }
    link.info = {{"platform", "android"},     {"app_version", "2.6.0+410"},
                 {"install", "play"},         {"device_name", "Pixel 9"},
                 {"ip", "198.51.100.23"},     {"kind", "login"},
                 {"created_at", nowStamp(0)}, {"city", "Riga"},
                 {"country", "Latvia"},       {"match_options", options},
                 {"match_required", true}};
    std::lock_guard lock(st->mu);
    do link.code = randomCode();
    while (linkByCode(*st, link.code));
    const std::string page = "code=" + link.code + "\nmatch=" + link.matchCode +
                             "\nlink_id=" + link.id + "\ndevice_secret=" + link.secret + "\n";
    st->links[link.id] = std::move(link);
    return FakeResponse::text(200, page);
  });

  // Opening the link in a browser approves it for the demo account, so that the QR sign-in and
  // the sign-in by approval (by its code or the number it shows) can be tried on one machine.
  sim.backend.onSite("GET", "/link", [st, &world](const FakeRequest& r) {
    std::lock_guard lock(st->mu);
    Link* link = pendingByCodeOrMatch(*st, upperTrimmed(r.param("code").value_or("")));
    if (!link) return FakeResponse::text(404, "This sign-in link is not waiting.\n");
    // A login link asked for an account: that one, when the simulator knows it.
    const std::string account = !link->loginFor.empty() && world.account(link->loginFor)
                                    ? link->loginFor
                                    : std::string(quelvo::sim::kDemoEmail);
    link->status = "approved";
    link->approvedBy = account;
    return FakeResponse::text(
        200, "Approved for " + account + ". The device signs in at its next poll.\n");
  });
}

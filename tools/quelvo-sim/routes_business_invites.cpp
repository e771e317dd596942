// Company invitations and requests: the second account's pending invitation to Blue Harbor can be
// previewed through its join link (shown on the site page "/sim/invite"), joined or declined, and
// joining adds the company; the demo account has one answered request to its company and can send
// more. Registered after the company lists, so the lists here follow the joins.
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

constexpr const char* kJoinToken = "BlueHarbor-invite_for-the-second-account-42";
constexpr const char* kInvitationId = "inv-1";
constexpr const char* kDemoOrganization = "501";
constexpr const char* kBlueHarbor = "602";

json routesBusinessInvitesItems(json list) { return {{"items", std::move(list)}}; }

struct Companies {
  std::mutex lock;
  bool joined = false;
  bool declined = false;
  std::vector<json> requests;  // every account's, each with "owner"
  int nextRequest = 2;
};

Companies& companies() {
  static auto* state =
      new Companies{.requests = {{{"id", "req-1"},
                                  {"owner", quelvo::sim::kDemoEmail},
                                  {"organization_id", kDemoOrganization},
                                  {"data",
                                   {{"subject", "slow_speed"},
                                    {"status", "resolved"},
                                    {"body", "The work VPN is slow in the evening."}}}}}};
  return *state;
}

bool routesBusinessInvitesIsDemo(const SimAccount& a) { return a.email == quelvo::sim::kDemoEmail; }
bool isSecond(const SimAccount& a) { return a.email == quelvo::sim::kSecondEmail; }

json invitation() {
  return {{"id", kInvitationId}, {"data", {{"company_name", "Blue Harbor"}, {"role", "member"}}}};
}

json organizationsOf(const SimAccount& a) {
  if (routesBusinessInvitesIsDemo(a)) {
    return json::array(
        {{{"id", kDemoOrganization}, {"name", "Northwind Labs"}, {"role", "member"}}});
  }
  std::lock_guard<std::mutex> guard(companies().lock);
  if (isSecond(a) && companies().joined) {
    return json::array({{{"id", kBlueHarbor}, {"name", "Blue Harbor"}, {"role", "member"}}});
  }
  return json::array();
}

json invitationsOf(const SimAccount& a) {
  std::lock_guard<std::mutex> guard(companies().lock);
  if (!isSecond(a) || companies().joined || companies().declined) return json::array();
  return json::array({invitation()});
}

bool joinedNow() {
  std::lock_guard<std::mutex> guard(companies().lock);
  return companies().joined;
}

bool pendingFor(const SimAccount& a) {
  std::lock_guard<std::mutex> guard(companies().lock);
  return isSecond(a) && !companies().joined && !companies().declined;
}

// The request's JSON object, or an empty one for anything else.
json bodyOf(const FakeRequest& request) {
  try {
    json body = request.json();
    if (body.is_object()) return body;
  } catch (const std::exception&) {
  }
  return json::object();
}

std::string textOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  return {};
}

FakeResponse notFound(const char* what) { return FakeResponse::json(404, {{"detail", what}}); }

}  // namespace

QUELVO_SIM_ROUTES(business_invites) {
  sim.backend.on("GET", "/business/v1/organizations",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   return FakeResponse::json(200, routesBusinessInvitesItems(organizationsOf(a)));
                 }));
  sim.backend.on("GET", "/business/v1/me/invitations",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   return FakeResponse::json(200, routesBusinessInvitesItems(invitationsOf(a)));
                 }));
  sim.backend.on(
      "POST", "/business/v1/me/invitations/preview",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        if (textOf(bodyOf(request).value("token", json())) != kJoinToken || !pendingFor(a)) {
          return FakeResponse::json(400, {{"detail", "This invitation is not for this account"}});
        }
        return FakeResponse::json(200, invitation());
      }));
  sim.backend.on(
      "POST", "/business/v1/me/invitations/claim",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        const json body = bodyOf(request);
        if (textOf(body.value("invitation_id", json())) != kInvitationId ||
            body.value("consent", false) != true || !pendingFor(a)) {
          return notFound("Invitation not found");
        }
        std::lock_guard<std::mutex> guard(companies().lock);
        companies().joined = true;
        return FakeResponse::json(200, {{"organization_id", kBlueHarbor}});
      }));
  sim.backend.on(
      "POST", "/business/v1/me/invitations/{id}/decline",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        if (request.pathParam("id") != kInvitationId || !pendingFor(a)) {
          return notFound("Invitation not found");
        }
        std::lock_guard<std::mutex> guard(companies().lock);
        companies().declined = true;
        return FakeResponse::json(200, json::object());
      }));
  sim.backend.on("GET", "/business/v1/me/requests",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard<std::mutex> guard(companies().lock);
                   json list = json::array();
                   for (const auto& r : companies().requests) {
                     if (r.value("owner", "") != a.email) continue;
                     json copy = r;
                     copy.erase("owner");
                     list.push_back(std::move(copy));
                   }
                   return FakeResponse::json(200, routesBusinessInvitesItems(std::move(list)));
                 }));
  sim.backend.on(
      "POST", "/business/v1/me/requests",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        const json body = bodyOf(request);
        const std::string organization = textOf(body.value("organization_id", json()));
        const bool member = (routesBusinessInvitesIsDemo(a) && organization == kDemoOrganization) ||
                            (isSecond(a) && organization == kBlueHarbor && joinedNow());
        const std::string text = textOf(body.value("body", json()));
        if (!member || text.empty() || text.size() > 5000) {
          return FakeResponse::json(422, {{"detail", "The request could not be sent"}});
        }
        std::lock_guard<std::mutex> guard(companies().lock);
        json created = {{"id", "req-" + std::to_string(companies().nextRequest++)},
                        {"owner", a.email},
                        {"organization_id", body["organization_id"]},
                        {"data",
                         {{"subject", textOf(body.value("subject", json()))},
                          {"status", "open"},
                          {"body", text}}}};
        companies().requests.push_back(created);
        created.erase("owner");
        return FakeResponse::json(201, created);
      }));
  sim.backend.on(
      "GET", "/business/v1/me/requests/{id}/comments",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        if (routesBusinessInvitesIsDemo(a) && request.pathParam("id") == "req-1") {
          return FakeResponse::json(200, routesBusinessInvitesItems(json::array(
                                             {{{"data",
                                                {{"body",
                                                  "We moved the evening traffic to a second node; "
                                                  "please tell us if it is still slow."}}}}})));
        }
        return FakeResponse::json(200, routesBusinessInvitesItems(json::array()));
      }));
  const std::string page = std::string("<!doctype html><title>Company invitation</title>") +
                           "<p>Blue Harbor invites second@quelvovpn.test:</p><p><a href=\"" +
                           "quelvovpn://business/join?token=" + kJoinToken + "\">" +
                           "quelvovpn://business/join?token=" + kJoinToken + "</a></p>";
  sim.backend.onSite("GET", "/sim/invite", FakeResponse::text(200, page, "text/html"));
}

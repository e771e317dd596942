// The company backend: the demo account belongs to one company that grants it a work VPN (a
// corporate service of its own) with one unread administrator reply and a two-rule policy with
// connection logging on; the second account has a pending invitation.
#include <mutex>

#include "seed.h"
#include "sim_routes.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Ties three places together: the id of the service added below, the service the grant names and
// the only id the policy route accepts.
constexpr const char* kWorkServiceId = "9001";
constexpr const char* kOrganizationId = "501";
constexpr const char* kCompany = "Northwind Labs";

// Wraps a list as {"items": [...]}; an account with nothing to show gets {"items": []}, not an
// error.
json items(json list) { return {{"items", std::move(list)}}; }

bool isDemo(const SimAccount& account) { return account.email == quelvo::sim::kDemoEmail; }

json organizations(const SimAccount& account) {
  if (!isDemo(account)) return json::array();
  return json::array({{{"id", kOrganizationId}, {"name", kCompany}, {"role", "member"}}});
}

json invitations(const SimAccount& account) {
  if (account.email != quelvo::sim::kSecondEmail) return json::array();
  return json::array(
      {{{"id", "inv-1"}, {"data", {{"company_name", "Blue Harbor"}, {"role", "member"}}}}});
}

json grants(const SimAccount& account) {
  if (!isDemo(account)) return json::array();
  return json::array({{{"organization_id", kOrganizationId},
                       {"company_name", kCompany},
                       {"speed_limit", {{"download_kbps", 50000}, {"upload_kbps", 20000}}},
                       {"vpn", {{"data", {{"service_id", kWorkServiceId}}}}}}});
}

// The first rule finds its domains and networks through the preset of the same id, so the two must
// change together. "destination" is a number in one rule and a string in the other.
json policy() {
  return {{"organization_id", kOrganizationId},
          {"version", 3},
          {"name", "Office routes"},
          {"activity_audit", {{"enabled", true}, {"notice_version", 1}, {"retention_days", 30}}},
          {"config",
           {{"rules", json::array({{{"preset_id", "custom:corporate_intranet"}, {"destination", 1}},
                                   {{"preset_id", "country:DE"}, {"destination", "direct"}}})},
            {"presets", json::array({{{"id", "custom:corporate_intranet"},
                                      {"domains", json::array({"intra.northwind.test"})},
                                      {"networks", json::array({"10.20.0.0/16"})}}})}}}};
}

// Whether the demo account's one reply was read, shared by the server thread's handlers.
struct Replies {
  // Guards read, which the notifications list reads and the PATCH handler writes.
  std::mutex lock;
  bool read = false;
};

// Created on first use and never deleted, so no exit-time destructor can pull the mutex from under
// a handler. The flag lasts as long as the process: a reply marked read stays read until the
// simulator restarts.
Replies& replies() {
  static auto* state = new Replies();
  return *state;
}

json notifications(const SimAccount& account) {
  if (!isDemo(account)) return json::array();
  std::lock_guard<std::mutex> guard(replies().lock);
  return json::array({{{"id", "reply-1"},
                       {"data",
                        {{"read", replies().read},
                         {"body", "Your access request for the staging network was approved."}}}}});
}

}  // namespace

// Runs after the world is seeded, since it looks up the demo account and copies its first service
// once, at installation.
QUELVO_SIM_ROUTES(business) {
  // The work VPN: a copy of the demo's first service, granted by the company.
  if (const auto demo = sim.world.account(quelvo::sim::kDemoEmail);
      demo && demo->services.is_array() && !demo->services.empty()) {
    // A deep copy: the changes below leave the demo's own first service as it was, and fields not
    // overwritten, such as its location, carry over.
    json work = demo->services.front();
    work["id"] = kWorkServiceId;
    // Its own label, so that no list shows it as a second "Amsterdam, Netherlands".
    work["label"] = "Work VPN";
    work["access"] = "corporate";
    // The same id that organizations, grants and the policy answer with, so a client can match the
    // service to its company.
    work["corporate_organization_id"] = kOrganizationId;
    work["corporate_company_name"] = kCompany;
    sim.world.addService(quelvo::sim::kDemoEmail, work);
  }
  // Each handler keeps its own copy of the function pointer and calls it per request, so the
  // notifications list shows the current read flag instead of one fixed at installation.
  const auto list = [&sim](const char* path, json (*of)(const SimAccount&)) {
    sim.backend.on("GET", path,
                   sim.signedIn([of](const FakeRequest&, const SimSession&, const SimAccount& a) {
                     return FakeResponse::json(200, items(of(a)));
                   }));
  };
  list("/business/v1/organizations", organizations);
  list("/business/v1/me/invitations", invitations);
  list("/business/v1/me/vpn-grants", grants);
  list("/business/v1/me/notifications", notifications);
  sim.backend.on(
      "PATCH", "/business/v1/me/notifications/{id}",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        // A missing path parameter compares unequal to the id, so it ends in the 404 too, as does
        // any account but the demo one.
        if (!isDemo(a) || request.pathParam("id") != "reply-1") {
          return FakeResponse::json(404, {{"detail", "Notification not found"}});
        }
        std::lock_guard<std::mutex> guard(replies().lock);
        // The body sets the flag both ways: {"read": true} marks the reply read, while false or an
        // object without the key makes it unread again.
        replies().read = request.json().value("read", false);
        return FakeResponse::text(204, "");
      }));
  sim.backend.on(
      "GET", "/business/v1/me/services/{id}/policy",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        // The second account gets a 404 even for the right id, because the policy belongs to the
        // demo's work service alone.
        if (!isDemo(a) || request.pathParam("id") != kWorkServiceId) {
          return FakeResponse::json(404, {{"detail", "Policy not found"}});
        }
        return FakeResponse::json(200, policy());
      }));
}
